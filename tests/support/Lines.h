#pragma once

#include <QStringList>

#include <string>
#include <vector>

namespace quillfern::testing {

// Plain strings, so that a failure prints them readably.
using Lines = std::vector<std::string>;

inline Lines linesOf(const QStringList &texts)
{
    Lines lines;
    for (const QString &text : texts) {
        lines.push_back(text.toStdString());
    }
    return lines;
}

} // namespace quillfern::testing
