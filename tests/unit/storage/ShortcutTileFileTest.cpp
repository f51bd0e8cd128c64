#include "storage/ShortcutTileFile.h"

#include "control/VirtualKey.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace quillfern::storage {
namespace {

namespace EventFlags = control::EventFlags;
using control::ShortcutTile;
using control::ShortcutTiles;
using ::testing::IsEmpty;
using ::testing::SizeIs;

constexpr std::uint16_t keyT = 0x11;
constexpr std::uint16_t keyF5 = 0x60;

// The tiles' file in a folder of its own, opened as the application does.
class ShortcutTileFileTest : public ::testing::Test {
protected:
    QString path() const { return m_folder->filePath(QStringLiteral("shortcut-tiles.json")); }

    // An empty folder, as on a first start.
    void startOver() { m_folder = std::make_unique<QTemporaryDir>(); }

    std::vector<ShortcutTile> read()
    {
        return ShortcutTileFile(path(), [this] { return m_now; }).read();
    }

    QStringList setAside() const
    {
        return QDir(m_folder->path())
            .entryList({QStringLiteral("shortcut-tiles.json.damaged-*")}, QDir::AllEntries | QDir::System);
    }

    void write(const QByteArray &content) const
    {
        QFile::remove(path());
        QFile file(path());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
        file.close();
        QFile::setPermissions(path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }

    // One good tile, as this program writes it.
    static QByteArray tileJson(const char *fields)
    {
        return QByteArray(R"({"version":1,"tiles":[{"id":1,"name":"Terminal","modifiers":["control"],"key":17)")
               + fields + "}]}";
    }

    QDateTime m_now = QDateTime(QDate(2027, 1, 4), QTime(9, 30));

private:
    std::unique_ptr<QTemporaryDir> m_folder = std::make_unique<QTemporaryDir>();
};

TEST_F(ShortcutTileFileTest, TilesComeBackAsTheUserMadeThemFromAPrivateFile)
{
    const std::vector<ShortcutTile> made = {
        {1, QStringLiteral("Terminal"), {EventFlags::control | EventFlags::alternate, keyT}},
        {4, QStringLiteral("Précédent ⏮"), {EventFlags::shift | EventFlags::command, keyF5}},
        {7, QStringLiteral("Reload"), {0, keyF5}},
    };
    ShortcutTileFile file(path(), [this] { return m_now; });
    ASSERT_TRUE(file.write(made));

    EXPECT_EQ(read(), made);
    EXPECT_EQ(QFileInfo(path()).permissions() & ~(QFileDevice::ReadUser | QFileDevice::WriteUser),
              QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // Written whole under a new name and moved over: nothing else is left.
    EXPECT_THAT(QDir(QFileInfo(path()).path()).entryList(QDir::Files | QDir::Hidden), SizeIs(1));
}

TEST_F(ShortcutTileFileTest, NewTilesGoOnFromTheKeptOnes)
{
    {
        ShortcutTileFile file(path(), [this] { return m_now; });
        ShortcutTiles tiles(file);
        ASSERT_TRUE(tiles.add(QStringLiteral("First"), {EventFlags::control, keyT}));
        ASSERT_TRUE(tiles.add(QStringLiteral("Second"), {0, keyF5}));
    }
    ShortcutTileFile file(path(), [this] { return m_now; });
    ShortcutTiles tiles(file);
    ASSERT_THAT(tiles.tiles(), SizeIs(2));
    EXPECT_EQ(tiles.add(QStringLiteral("Third"), {0, keyT}), 3);
    EXPECT_THAT(read(), SizeIs(3));
}

// A tile added after the highest id a file may hold would make the file
// one the next start refuses whole, losing every tile with it.
TEST_F(ShortcutTileFileTest, NoTileIsAddedPastTheHighestIdTheFileKeeps)
{
    const QByteArray highest = QByteArray::number(control::ShortcutTileLimits::ids - 1);
    write(R"({"version":1,"tiles":[{"id":)" + highest + R"(,"name":"Terminal","modifiers":["control"],"key":17}]})");
    {
        ShortcutTileFile file(path(), [this] { return m_now; });
        ShortcutTiles tiles(file);
        ASSERT_THAT(tiles.tiles(), SizeIs(1));
        EXPECT_FALSE(tiles.add(QStringLiteral("Reload"), {0, keyF5}));
    }
    EXPECT_THAT(read(), SizeIs(1));
    EXPECT_THAT(setAside(), IsEmpty());
}

TEST_F(ShortcutTileFileTest, AFileThatCannotBeBelievedIsSetAsideAndNoTileIsShown)
{
    struct Case {
        const char *name;
        std::function<void()> spoil;
    };
    QByteArray tooMany = R"({"version":1,"tiles":[)";
    for (int id = 1; id <= static_cast<int>(control::ShortcutTileLimits::tiles) + 1; ++id)
        tooMany += QByteArray(id > 1 ? "," : "") + R"({"id":)" + QByteArray::number(id)
                   + R"(,"name":"t","modifiers":[],"key":17})";
    tooMany += "]}";
    const Case cases[] = {
        {"not JSON", [this] { write(R"({"version":1,"tiles":[{)"); }},
        {"another version", [this] { write(R"({"version":2,"tiles":[]})"); }},
        {"no list", [this] { write(R"({"version":1,"tiles":{}})"); }},
        {"too many tiles", [this, tooMany] { write(tooMany); }},
        {"a name with a line break",
         [this] { write(R"({"version":1,"tiles":[{"id":1,"name":"a\nb","modifiers":[],"key":17}]})"); }},
        {"a name too long",
         [this] {
             write(R"({"version":1,"tiles":[{"id":1,"name":")" + QByteArray(41, 'x')
                   + R"(","modifiers":[],"key":17}]})");
         }},
        {"a modifier as the key", [this] { write(tileJson(R"(,"key":59)")); }},
        {"a key beyond the keyboard", [this] { write(tileJson(R"(,"key":128)")); }},
        {"a fractional key", [this] { write(tileJson(R"(,"key":17.5)")); }},
        {"a key as text", [this] { write(tileJson(R"(,"key":"17")")); }},
        {"an unknown modifier",
         [this] { write(R"({"version":1,"tiles":[{"id":1,"name":"x","modifiers":["hyper"],"key":17}]})"); }},
        {"a negative id", [this] { write(R"({"version":1,"tiles":[{"id":-3,"name":"x","modifiers":[],"key":17}]})"); }},
        {"the same id twice",
         [this] {
             write(R"({"version":1,"tiles":[{"id":2,"name":"a","modifiers":[],"key":17},)"
                   R"({"id":2,"name":"b","modifiers":[],"key":96}]})");
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        startOver();
        c.spoil();

        ShortcutTileFile file(path(), [this] { return m_now; });
        ShortcutTiles tiles(file);
        EXPECT_THAT(tiles.tiles(), IsEmpty());
        EXPECT_THAT(setAside(), SizeIs(1));
        // A new tile starts a new file; the damaged one stays aside for the
        // user to look at.
        ASSERT_TRUE(tiles.add(QStringLiteral("Fresh"), {0, keyF5}));
        EXPECT_THAT(read(), SizeIs(1));
        EXPECT_THAT(setAside(), SizeIs(1));
    }
}

TEST_F(ShortcutTileFileTest, TheFirstTileMakesTheFolderItIsKeptIn)
{
    const QString inNewFolder = QFileInfo(path()).path() + QStringLiteral("/quillfern/shortcut-tiles.json");
    ShortcutTileFile file(inNewFolder, [this] { return m_now; });
    ShortcutTiles tiles(file);
    ASSERT_TRUE(tiles.add(QStringLiteral("First"), {0, keyF5}));

    EXPECT_THAT(ShortcutTileFile(inNewFolder, [this] { return m_now; }).read(), SizeIs(1));
}

TEST_F(ShortcutTileFileTest, AGoodFileIsReadAsItIs)
{
    write(tileJson(""));
    EXPECT_EQ(read(), (std::vector<ShortcutTile>{{1, QStringLiteral("Terminal"), {EventFlags::control, keyT}}}));
    EXPECT_THAT(setAside(), IsEmpty());
}

} // namespace
} // namespace quillfern::storage
