#pragma once

#include <QList>
#include <QString>

namespace quillfern::abuse {

// What the suite measured, one row per case: what the case showed and
// how the approved phone fared meanwhile, printed as one plain-text table.
class FigureTable {
public:
    void add(const QString &what, const QString &phone, const QString &figure);
    QString text() const;

private:
    struct Row {
        QString what;
        QString phone;
        QString figure;
    };
    QList<Row> m_rows;
};

} // namespace quillfern::abuse
