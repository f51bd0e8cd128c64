#include "ui/QrCodeItem.h"

#include "ui/QrCode.h"

#include <QPainter>
#include <QQmlEngine>

#include <algorithm>

namespace quillfern::ui {

QrCodeItem::QrCodeItem(QQuickItem *parent)
    : QQuickPaintedItem(parent)
{
    setAntialiasing(false);
    setSmooth(false);
}

void QrCodeItem::setText(const QString &text)
{
    if (text == m_text) {
        return;
    }
    m_text = text;
    updateCode();
    emit textChanged();
}

void QrCodeItem::setPreferredSize(int size)
{
    if (size == m_preferredSize) {
        return;
    }
    m_preferredSize = size;
    updateCode();
    emit preferredSizeChanged();
}

void QrCodeItem::updateCode()
{
    const std::optional<QrCode> code = m_text.isEmpty() ? std::nullopt : QrCode::encode(m_text.toUtf8());
    m_code = code ? code->image() : QImage();
    const int side = m_code.width();
    const int scale = side > 0 ? std::max(1, m_preferredSize / side) : 0;
    setImplicitSize(side * scale, side * scale);
    update();
}

void QrCodeItem::paint(QPainter *painter)
{
    if (m_code.isNull()) {
        return;
    }
    // Without smoothing, a whole multiple of the modules scales by copying
    // pixels: no module blurs into its neighbour.
    painter->setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter->drawImage(QRect(0, 0, static_cast<int>(width()), static_cast<int>(height())), m_code);
}

void QrCodeItem::registerType()
{
    static const int type = qmlRegisterType<QrCodeItem>("Quillfern.Panel", 1, 0, "QrCode");
    Q_UNUSED(type);
}

} // namespace quillfern::ui
