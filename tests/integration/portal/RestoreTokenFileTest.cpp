/*
 * Checks where the restore token is kept and how RestoreTokenFile reads, replaces and removes it,
 * using real files in temporary directories. The path test builds its own environment, while the
 * file tests either go through replace() or put raw bytes on disk first. An empty string from
 * read() stands for having no token, whether the file is absent, removed or damaged.
 */
#include "platform/linux/portal/RestoreTokenFile.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sys/stat.h>

namespace quillfern::platform::portal {
namespace {

mode_t modeOf(const QString &path)
{
    // Zeroed first, so a failed stat reports mode 0 beside the test failure instead of leftover
    // stack bytes.
    struct stat status{};
    EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &status), 0) << path.toStdString();
    return status.st_mode & 0777;
}

TEST(RestoreTokenPath, LiesInTheUsersStateFolder)
{
    QProcessEnvironment environment;
    environment.insert(QStringLiteral("HOME"), QStringLiteral("/home/ada"));
    EXPECT_EQ(restoreTokenPath(environment), QStringLiteral("/home/ada/.local/state/quillfern/remote-desktop-token"));
    // The XDG rules accept absolute paths alone, so a relative value has to give the same result
    // as an unset one.
    environment.insert(QStringLiteral("XDG_STATE_HOME"), QStringLiteral("relative/state"));
    EXPECT_EQ(restoreTokenPath(environment), QStringLiteral("/home/ada/.local/state/quillfern/remote-desktop-token"));
    environment.insert(QStringLiteral("XDG_STATE_HOME"), QStringLiteral("/var/state/ada"));
    EXPECT_EQ(restoreTokenPath(environment), QStringLiteral("/var/state/ada/quillfern/remote-desktop-token"));
}

TEST(RestoreTokenFile, IsTheUsersAloneAndReplacedWhole)
{
    QTemporaryDir home;
    // Neither folder of this path exists yet, so the first replace() has to create both.
    const QString path = home.filePath(QStringLiteral("state/quillfern/remote-desktop-token"));
    RestoreTokenFile file(path);
    EXPECT_EQ(file.read(), QString());

    ASSERT_TRUE(file.replace(QStringLiteral("3f2c9a4e-first")));
    EXPECT_EQ(file.read(), QStringLiteral("3f2c9a4e-first"));
    EXPECT_EQ(modeOf(path), 0600u);

    // Even a file somebody left open to all is private once replaced.
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther);
    // Shorter than the first token, so a rewrite in place without truncation would leave a visible
    // tail.
    ASSERT_TRUE(file.replace(QStringLiteral("second")));
    EXPECT_EQ(file.read(), QStringLiteral("second"));
    EXPECT_EQ(modeOf(path), 0600u);
    // Hidden entries are listed too, since a leftover temporary file may have a name starting with
    // a dot.
    EXPECT_EQ(QDir(QFileInfo(path).path()).entryList(QDir::Files | QDir::Hidden), QStringList{"remote-desktop-token"})
        << "a temporary file was left behind";

    file.remove();
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_EQ(file.read(), QString());
}

struct DamagedCase {
    const char *name;
    QByteArray content;
};

class DamagedRestoreToken : public ::testing::TestWithParam<DamagedCase> {};

// Whatever is no token is not sent to the desktop: it would refuse the
// whole request for it.
TEST_P(DamagedRestoreToken, ReadsAsNone)
{
    QTemporaryDir home;
    const QString path = home.filePath(QStringLiteral("token"));
    QFile raw(path);
    ASSERT_TRUE(raw.open(QIODevice::WriteOnly));
    raw.write(GetParam().content);
    raw.close();
    EXPECT_EQ(RestoreTokenFile(path).read(), QString());
}

// The binary case passes its length, 5, because a plain literal would end at the NUL and leave
// just "ab".
INSTANTIATE_TEST_SUITE_P(Contents, DamagedRestoreToken,
                         ::testing::Values(DamagedCase{"empty", ""}, DamagedCase{"blank", " \n"},
                                           DamagedCase{"twoWords", "one two\n"},
                                           DamagedCase{"binary", QByteArray("ab\0cd", 5)},
                                           DamagedCase{"tooLong", QByteArray(600, 'a')}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(RestoreTokenFile, NoTokenFromTheDesktopRemovesTheOldOne)
{
    QTemporaryDir home;
    RestoreTokenFile file(home.filePath(QStringLiteral("token")));
    ASSERT_TRUE(file.replace(QStringLiteral("old")));
    // A refused token returns false yet still drops "old", so no outdated token is offered later.
    EXPECT_FALSE(file.replace(QStringLiteral("not a token")));
    EXPECT_EQ(file.read(), QString());
}

TEST(RestoreTokenFile, AFolderThatCannotBeMadeFailsWithoutHarm)
{
    QTemporaryDir home;
    // A regular file occupies the folder's name, which makes creating the folders fail even for
    // root.
    QFile blocker(home.filePath(QStringLiteral("state")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    RestoreTokenFile file(home.filePath(QStringLiteral("state/quillfern/token")));
    EXPECT_FALSE(file.replace(QStringLiteral("token")));
    EXPECT_EQ(file.read(), QString());
}

} // namespace
} // namespace quillfern::platform::portal
