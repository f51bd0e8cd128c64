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
    bool isEmpty() const { return m_rows.isEmpty(); }

private:
    struct Row {
        QString what;
        QString phone;
        QString figure;
    };
    QList<Row> m_rows;
};

// Prints `table` under `title` and writes it to the figures file beside the
// suite's binary: the first table of a run replaces what the file held, the
// others follow it.
void publish(const QString &title, const FigureTable &table);

} // namespace quillfern::abuse
