#pragma once

#include <QImage>
#include <QQuickPaintedItem>
#include <QString>

namespace quillfern::ui {

// Draws a QR code of its text for QML, black on white with the quiet zone
// around it, at a whole number of pixels per module so that every module
// keeps sharp edges. Its implicit size is the largest such size that is not
// larger than `preferredSize`, and never less than one pixel per module;
// empty text, or text too long for a QR code, draws nothing.
class QrCodeItem : public QQuickPaintedItem {
    Q_OBJECT
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
    Q_PROPERTY(int preferredSize READ preferredSize WRITE setPreferredSize NOTIFY preferredSizeChanged)

public:
    explicit QrCodeItem(QQuickItem *parent = nullptr);

    QString text() const { return m_text; }
    void setText(const QString &text);
    int preferredSize() const { return m_preferredSize; }
    void setPreferredSize(int size);

    void paint(QPainter *painter) override;

    // Makes the type known to QML as QrCode in the module Quillfern.Panel.
    static void registerType();

signals:
    void textChanged();
    void preferredSizeChanged();

private:
    void updateCode();

    QString m_text;
    int m_preferredSize = 160;
    // One pixel per module.
    QImage m_code;
};

} // namespace quillfern::ui
