#include "control/ShortcutTiles.h"

#include <algorithm>

namespace quillfern::control {

ShortcutTiles::ShortcutTiles(ShortcutTileStore &store, QObject *parent)
    : QObject(parent)
    , m_store(store)
    , m_tiles(store.read())
{
    for (const ShortcutTile &tile : m_tiles)
        m_nextId = std::max(m_nextId, tile.id + 1);
}

const ShortcutTile *ShortcutTiles::find(std::int64_t id) const
{
    const auto tile = std::find_if(m_tiles.begin(), m_tiles.end(), [id](const ShortcutTile &t) { return t.id == id; });
    return tile == m_tiles.end() ? nullptr : &*tile;
}

std::optional<std::int64_t> ShortcutTiles::add(const QString &name, const TileChord &chord)
{
    const std::optional<QString> accepted = acceptedTileName(name);
    // An id past the bound would be kept, and the whole file refused on the
    // next start.
    if (!accepted || !isAcceptedTileChord(chord) || m_tiles.size() >= ShortcutTileLimits::tiles
        || m_nextId >= ShortcutTileLimits::ids)
        return std::nullopt;
    const std::int64_t id = m_nextId++;
    m_tiles.push_back({id, *accepted, chord});
    keep();
    return id;
}

void ShortcutTiles::remove(std::int64_t id)
{
    const auto removed =
        std::remove_if(m_tiles.begin(), m_tiles.end(), [id](const ShortcutTile &tile) { return tile.id == id; });
    if (removed == m_tiles.end())
        return;
    m_tiles.erase(removed, m_tiles.end());
    keep();
}

void ShortcutTiles::keep()
{
    m_store.write(m_tiles);
    emit changed();
}

} // namespace quillfern::control
