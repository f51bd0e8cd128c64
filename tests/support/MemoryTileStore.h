#pragma once

#include "control/ShortcutTiles.h"

#include <vector>

namespace quillfern::control::testing {

// Keeps the tiles in memory, as the file would.
class MemoryTileStore : public ShortcutTileStore {
public:
    std::vector<ShortcutTile> read() override { return kept; }
    bool write(const std::vector<ShortcutTile> &tiles) override
    {
        kept = tiles;
        return true;
    }

    std::vector<ShortcutTile> kept;
};

} // namespace quillfern::control::testing
