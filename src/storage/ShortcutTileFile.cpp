#include "storage/ShortcutTileFile.h"

#include "control/VirtualKey.h"

#include <QJsonArray>
#include <QLoggingCategory>

#include <algorithm>
#include <array>
#include <set>

namespace quillfern::storage {

namespace {

Q_LOGGING_CATEGORY(tileLog, "quillfern.tiles")

constexpr int fileVersion = 1;

struct ModifierName {
    std::uint64_t flag;
    QLatin1StringView name;
};

// Named rather than kept as a mask, so the file says what it holds.
constexpr std::array<ModifierName, 4> modifierNames = {{
    {control::EventFlags::control, QLatin1StringView("control")},
    {control::EventFlags::alternate, QLatin1StringView("alt")},
    {control::EventFlags::shift, QLatin1StringView("shift")},
    {control::EventFlags::command, QLatin1StringView("super")},
}};

std::optional<std::uint64_t> modifiersFromJson(const QJsonValue &value)
{
    if (!value.isArray())
        return std::nullopt;
    std::uint64_t modifiers = 0;
    for (const QJsonValue &entry : value.toArray()) {
        const auto known = std::find_if(modifierNames.begin(), modifierNames.end(),
                                        [&entry](const ModifierName &m) { return entry.toString() == m.name; });
        if (!entry.isString() || known == modifierNames.end())
            return std::nullopt;
        modifiers |= known->flag;
    }
    return modifiers;
}

QJsonArray modifiersToJson(std::uint64_t modifiers)
{
    QJsonArray names;
    for (const ModifierName &modifier : modifierNames) {
        if (modifiers & modifier.flag)
            names.append(QString(modifier.name));
    }
    return names;
}

// A whole number within `limit`, or nothing; JSON numbers are doubles, and a
// fraction or an exponent beyond the limit must not round into a valid one.
std::optional<std::int64_t> wholeNumber(const QJsonValue &value, std::int64_t limit)
{
    if (!value.isDouble())
        return std::nullopt;
    const double number = value.toDouble();
    if (!(number >= 0 && number < static_cast<double>(limit)) || number != static_cast<double>(value.toInteger()))
        return std::nullopt;
    return value.toInteger();
}

std::optional<control::ShortcutTile> tileFromJson(const QJsonValue &value)
{
    const QJsonObject object = value.toObject();
    const auto id = wholeNumber(object.value(QLatin1String("id")), control::ShortcutTileLimits::ids);
    const auto name = control::acceptedTileName(object.value(QLatin1String("name")).toString());
    const auto modifiers = modifiersFromJson(object.value(QLatin1String("modifiers")));
    const auto key = wholeNumber(object.value(QLatin1String("key")), control::ShortcutTileLimits::keys);
    if (!value.isObject() || !id || *id == 0 || !object.value(QLatin1String("name")).isString() || !name || !modifiers
        || !key)
        return std::nullopt;
    const control::ShortcutTile tile{*id, *name, {*modifiers, static_cast<std::uint16_t>(*key)}};
    if (!control::isAcceptedTileChord(tile.chord))
        return std::nullopt;
    return tile;
}

} // namespace

ShortcutTileFile::ShortcutTileFile(QString path, std::function<QDateTime()> now)
    : m_file(std::move(path), std::move(now), tileLog,
             {QStringLiteral("the shortcut tiles file"),
              QStringLiteral("no shortcut tile is shown until the user adds one"),
              QStringLiteral("no shortcut tile is shown, and none is kept until it is removed"),
              QStringLiteral("the tiles last until Quillfern stops")})
{
}

std::vector<control::ShortcutTile> ShortcutTileFile::read()
{
    const std::optional<QJsonObject> root = m_file.read();
    if (!root)
        return {};
    const QJsonValue list = root->value(QLatin1String("tiles"));
    if (root->value(QLatin1String("version")).toInt() != fileVersion || !list.isArray()
        || static_cast<std::size_t>(list.toArray().size()) > control::ShortcutTileLimits::tiles) {
        m_file.setAside(QStringLiteral("is damaged"));
        return {};
    }
    std::vector<control::ShortcutTile> tiles;
    std::set<std::int64_t> ids;
    for (const QJsonValue &value : list.toArray()) {
        const auto tile = tileFromJson(value);
        if (!tile || !ids.insert(tile->id).second) {
            m_file.setAside(QStringLiteral("is damaged"));
            return {};
        }
        tiles.push_back(*tile);
    }
    return tiles;
}

bool ShortcutTileFile::write(const std::vector<control::ShortcutTile> &tiles)
{
    QJsonArray list;
    for (const control::ShortcutTile &tile : tiles) {
        list.append(QJsonObject{
            {QStringLiteral("id"), static_cast<qint64>(tile.id)},
            {QStringLiteral("name"), tile.name},
            {QStringLiteral("modifiers"), modifiersToJson(tile.chord.modifiers)},
            {QStringLiteral("key"), static_cast<int>(tile.chord.key)},
        });
    }
    return m_file.write({{QStringLiteral("version"), fileVersion}, {QStringLiteral("tiles"), list}});
}

} // namespace quillfern::storage
