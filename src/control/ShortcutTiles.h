#pragma once

#include "control/ShortcutTile.h"

#include <QObject>

#include <optional>
#include <vector>

namespace quillfern::control {

// Where the tiles are kept between runs.
class ShortcutTileStore {
public:
    virtual ~ShortcutTileStore() = default;
    // Only tiles that pass every bound; none when the kept list is unusable.
    virtual std::vector<ShortcutTile> read() = 0;
    // False when they could not be kept; they still last until Quillfern
    // stops.
    virtual bool write(const std::vector<ShortcutTile> &tiles) = 0;
};

// The user's own shortcut tiles, in the order they were added. Only the
// desktop's user changes them; phones read and press them. GUI thread only.
class ShortcutTiles : public QObject {
    Q_OBJECT

public:
    explicit ShortcutTiles(ShortcutTileStore &store, QObject *parent = nullptr);

    const std::vector<ShortcutTile> &tiles() const { return m_tiles; }
    // Nothing for an id no tile has.
    const ShortcutTile *find(std::int64_t id) const;

    // The new tile's id; nothing, and no change, when the name or chord is
    // not accepted, the list is full or the ids are used up.
    std::optional<std::int64_t> add(const QString &name, const TileChord &chord);
    void remove(std::int64_t id);

signals:
    void changed();

private:
    void keep();

    ShortcutTileStore &m_store;
    std::vector<ShortcutTile> m_tiles;
    // Never an id a removed tile had while Quillfern runs, so a phone's
    // stale press of one does nothing.
    std::int64_t m_nextId = 1;
};

} // namespace quillfern::control
