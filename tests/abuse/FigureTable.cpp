#include "FigureTable.h"

#include <QFile>

#include <algorithm>
#include <cstdio>

namespace quillfern::abuse {

void FigureTable::add(const QString &what, const QString &phone, const QString &figure)
{
    m_rows.append(Row{what, phone, figure});
}

QString FigureTable::text() const
{
    const Row heading{QStringLiteral("case"), QStringLiteral("phone p99"), QStringLiteral("figures")};
    qsizetype whatWidth = heading.what.size();
    qsizetype phoneWidth = heading.phone.size();
    for (const Row &row : m_rows) {
        whatWidth = std::max(whatWidth, row.what.size());
        phoneWidth = std::max(phoneWidth, row.phone.size());
    }
    const auto line = [&](const Row &row) {
        return row.what.leftJustified(whatWidth + 2) + row.phone.leftJustified(phoneWidth + 2) + row.figure
               + QLatin1Char('\n');
    };
    QString table = line(heading);
    table += QString(whatWidth + phoneWidth + 4 + heading.figure.size(), QLatin1Char('-')) + QLatin1Char('\n');
    for (const Row &row : m_rows) {
        table += line(row);
    }
    return table;
}

void publish(const QString &title, const FigureTable &table)
{
    static bool firstOfTheRun = true;
    const QString text = QStringLiteral("\n%1\n\n").arg(title) + table.text();
    std::fputs(qPrintable(text), stdout);
    QFile file(QStringLiteral(QUILLFERN_FIGURES_PATH));
    const QIODevice::OpenMode mode = firstOfTheRun ? QIODevice::Truncate : QIODevice::Append;
    firstOfTheRun = false;
    if (file.open(QIODevice::WriteOnly | mode)) {
        file.write(text.toUtf8());
    }
}

} // namespace quillfern::abuse
