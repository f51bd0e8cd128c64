#include "ControlDoubles.h"
#include "EventDescription.h"

#include "control/CommandDispatcher.h"
#include "control/ShortcutTiles.h"
#include "control/VirtualKey.h"

#include <QSignalSpy>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <limits>

namespace quillfern::control {
namespace {

using protocol::InputEvent;
using protocol::InputType;
using protocol::TileEntry;
using testing::describe;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

constexpr std::uint16_t keyT = 0x11;
constexpr std::uint16_t keyF5 = 0x60;

InputEvent press(std::optional<std::int64_t> tile)
{
    InputEvent e;
    e.type = InputType::pressTile;
    e.tile = tile;
    return e;
}

// The user's tiles on a Linux desktop, seen and pressed by a phone.
class ShortcutTilesTest : public ::testing::Test, protected testing::RecordingServices {
protected:
    std::vector<std::string> posted() const { return describe(events.posted); }

    CommandDispatcher dispatcher{commandServices(), responses, ShortcutProfile::linuxDesktop(QStringLiteral("GNOME"))};
};

TEST_F(ShortcutTilesTest, TheShortcutsReplyListsEachTileByIdAndNameAlone)
{
    const auto terminal = tiles.add(QStringLiteral("Terminal"), {EventFlags::control | EventFlags::alternate, keyT});
    const auto reload = tiles.add(QStringLiteral("  Reload  "), {0, keyF5});
    ASSERT_TRUE(terminal && reload);

    InputEvent ask;
    ask.type = InputType::requestShortcuts;
    dispatcher.handleEvent(ask);

    ASSERT_EQ(responses.sent.size(), 1u);
    EXPECT_EQ(responses.sent[0].superKey, QStringLiteral("Super"));
    // The name as kept, trimmed; the chord never leaves the desktop.
    EXPECT_EQ(responses.sent[0].tiles,
              (std::vector<TileEntry>{{*terminal, QStringLiteral("Terminal")}, {*reload, QStringLiteral("Reload")}}));
    const auto written = protocol::writePeerResponse(responses.sent[0]);
    ASSERT_TRUE(written);
    EXPECT_EQ(*written, QByteArray(R"({"action":"shortcuts","success":true,"superKey":"Super","tiles":[)"
                                   R"({"id":1,"name":"Terminal"},{"id":2,"name":"Reload"}]})"));
}

TEST_F(ShortcutTilesTest, PressingATilePlaysItsChordWithModifiersAroundTheKey)
{
    const auto id = tiles.add(QStringLiteral("Terminal"),
                              {EventFlags::control | EventFlags::alternate | EventFlags::command, keyT});
    ASSERT_TRUE(id);

    dispatcher.handleEvent(press(*id));

    EXPECT_THAT(posted(), ElementsAre("key 59 down", "key 58 down", "key 55 down", "key 17 down 0x1c0000",
                                      "key 17 up 0x1c0000", "key 55 up", "key 58 up", "key 59 up"));
}

TEST_F(ShortcutTilesTest, APressNamingNoTilePressesNothing)
{
    const auto kept = tiles.add(QStringLiteral("Kept"), {EventFlags::control, keyT});
    const auto removed = tiles.add(QStringLiteral("Removed"), {0, keyF5});
    ASSERT_TRUE(kept && removed);
    tiles.remove(*removed);

    for (const std::optional<std::int64_t> id :
         {std::optional<std::int64_t>{}, std::optional<std::int64_t>{0}, std::optional<std::int64_t>{-1},
          std::optional<std::int64_t>{*removed}, std::optional<std::int64_t>{std::numeric_limits<std::int64_t>::max()},
          std::optional<std::int64_t>{std::numeric_limits<std::int64_t>::min()}}) {
        SCOPED_TRACE(id ? std::to_string(*id) : "absent");
        dispatcher.handleEvent(press(id));
        EXPECT_THAT(posted(), IsEmpty());
    }
}

TEST_F(ShortcutTilesTest, AChangeReachesTheStoreAndIsAnnounced)
{
    QSignalSpy changed(&tiles, &ShortcutTiles::changed);
    const auto first = tiles.add(QStringLiteral("First"), {EventFlags::shift, keyT});
    const auto second = tiles.add(QStringLiteral("Second"), {0, keyF5});
    ASSERT_TRUE(first && second);
    tiles.remove(*second);
    // Removing what is not there changes nothing, and says so by silence.
    tiles.remove(*second);

    EXPECT_EQ(changed.count(), 3);
    EXPECT_EQ(tileStore.kept,
              (std::vector<ShortcutTile>{{*first, QStringLiteral("First"), {EventFlags::shift, keyT}}}));
    // A phone still showing the removed tile presses nothing with it, even
    // once another tile is added.
    const auto third = tiles.add(QStringLiteral("Third"), {0, keyF5});
    ASSERT_TRUE(third);
    EXPECT_NE(*third, *second);
}

TEST_F(ShortcutTilesTest, OnlyBoundedNamesAndRealChordsMakeATile)
{
    struct Case {
        const char *what;
        QString name;
        TileChord chord;
    };
    const Case refused[] = {
        {"an empty name", QString(), {0, keyT}},
        {"a name of spaces", QStringLiteral("   "), {0, keyT}},
        {"a name too long", QString(ShortcutTileLimits::nameLength + 1, u'x'), {0, keyT}},
        {"a line break", QStringLiteral("Two\nlines"), {0, keyT}},
        {"a tab", QStringLiteral("a\tb"), {0, keyT}},
        {"a direction override", QStringLiteral("evil\u202Egnp"), {0, keyT}},
        {"a tag character", QStringLiteral("Tag") + QString::fromUcs4(U"\U000E0041"), {0, keyT}},
        {"a modifier as the key", QStringLiteral("Ctrl"), {0, VirtualKey::control}},
        {"Caps Lock as the key", QStringLiteral("Caps"), {0, VirtualKey::capsLock}},
        {"an unknown modifier", QStringLiteral("Odd"), {0x800000, keyT}},
        {"a key beyond the keyboard", QStringLiteral("Far"), {0, 0x80}},
    };
    for (const Case &c : refused) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(tiles.add(c.name, c.chord));
    }
    EXPECT_THAT(tiles.tiles(), IsEmpty());
    EXPECT_TRUE(tiles.add(QString(ShortcutTileLimits::nameLength, u'x'), {0, keyT}));
}

TEST_F(ShortcutTilesTest, TheListHoldsABoundedNumberOfTiles)
{
    for (std::size_t made = 0; made < ShortcutTileLimits::tiles; ++made) {
        ASSERT_TRUE(tiles.add(QStringLiteral("Tile %1").arg(made), {0, keyF5}));
    }
    EXPECT_FALSE(tiles.add(QStringLiteral("One too many"), {0, keyF5}));
    EXPECT_EQ(tiles.tiles().size(), ShortcutTileLimits::tiles);
}

} // namespace
} // namespace quillfern::control
