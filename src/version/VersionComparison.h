#pragma once

#include <QStringView>

namespace quillfern::version {

// True when `version` is older than `minimum`. Each is read as its dot-separated
// pieces that are whole numbers (an optional sign and ASCII digits, within
// 64 bits); any other piece is left out rather than read as zero, and the
// shorter list is padded with zeros. Equal versions are not lower.
bool isVersionLower(QStringView version, QStringView minimum);

} // namespace quillfern::version
