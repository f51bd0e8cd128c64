#pragma once

#include <QString>

#include <cstdint>

namespace quillfern::protocol {

// A shortcut tile as a phone sees it: what to show and what to send back.
// The chord stays on the desktop.
struct TileEntry {
    std::int64_t id = 0;
    QString name;

    friend bool operator==(const TileEntry &, const TileEntry &) = default;
};

} // namespace quillfern::protocol
