#pragma once

#include "control/ShortcutTiles.h"
#include "storage/PrivateJsonFile.h"

namespace quillfern::storage {

// The user's shortcut tiles' one file, in the user's config folder. A file
// with a tile out of bounds is damaged as a whole: it is set aside and no
// tile is shown, rather than some of them pressing what the user never
// recorded.
class ShortcutTileFile : public control::ShortcutTileStore {
public:
    // `now` names the set-aside copy.
    ShortcutTileFile(QString path, std::function<QDateTime()> now);

    std::vector<control::ShortcutTile> read() override;
    bool write(const std::vector<control::ShortcutTile> &tiles) override;

private:
    PrivateJsonFile m_file;
};

} // namespace quillfern::storage
