/*
 * Checks the desktop entry that starts the program at login: switching it on and off, reading its
 * state from entries written by hand, and reporting folders that cannot be made or written. The
 * fixture gives each test a temporary root with an autostart folder that does not exist yet, and
 * an entry object pointing into it. Tests that prepare a file themselves must therefore make the
 * folder first. The last two tests hand the written entries to desktop-file-validate and gio, to
 * see that awkward program paths survive quoting.
 */
#include "RequireFacility.h"
#include "platform/linux/autostart/AutostartEntry.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <sys/fsuid.h>
#include <unistd.h>

namespace quillfern::platform {
namespace {

// File permission checks of this thread made as an ordinary user's, so that
// a folder's mode binds a test run as root too.
class OrdinaryUserFiles {
public:
    // Moving the filesystem uid away from 0 also takes the file override capabilities out of the
    // thread's effective set, which is what makes a read-only mode bind. The effective uid stays
    // 0, so the destructor takes the same branch and can change back.
    OrdinaryUserFiles()
    {
        if (::geteuid() == 0) {
            ::setfsgid(nobody);
            ::setfsuid(nobody);
        }
    }
    // Must run before the test changes permissions again, as the ordinary user does not own the
    // folders root made. The tests end a scope for this.
    ~OrdinaryUserFiles()
    {
        if (::geteuid() == 0) {
            ::setfsuid(0);
            ::setfsgid(0);
        }
    }
    // A copy would switch back to root when it ended, while the first object still counted on
    // being an ordinary user.
    OrdinaryUserFiles(const OrdinaryUserFiles &) = delete;
    OrdinaryUserFiles &operator=(const OrdinaryUserFiles &) = delete;

    // Whether the checks are an ordinary user's now; setfsuid reports
    // failure only by not changing the id.
    static bool inEffect() { return ::geteuid() != 0 || ::setfsuid(static_cast<uid_t>(-1)) == nobody; }

private:
    // nobody and nogroup.
    static constexpr uid_t nobody = 65534;
};

// A file that cannot be opened reads as empty text, the same as an empty file. The launcher test
// relies on this while its marker does not exist yet.
QString contentOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// True when every byte was accepted; the count is of UTF-8 bytes, not characters. It does not make
// missing folders, so callers use mkpath first.
bool writeFile(const QString &path, const QString &content)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content.toUtf8()) == content.toUtf8().size();
}

// An autostart folder inside a temporary one that any user may enter.
class AutostartFolder : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_root.isValid());
        // QTemporaryDir makes its folder with mode 0700. Without access for others, the ordinary
        // user would be stopped here at the root and not at the autostart folder the tests mean to
        // check.
        QFile::setPermissions(m_root.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadOther
                                                 | QFile::ExeOther);
    }

    // Nested two deep, so that turning on must make more than one folder.
    QString folder() const { return m_root.filePath(QStringLiteral("config/autostart")); }

    // Must be declared before m_entry, whose initialiser calls folder() and so needs the temporary
    // path.
    QTemporaryDir m_root;
    AutostartEntry m_entry{folder(), QStringLiteral("/usr/bin/quillfern")};
};

TEST_F(AutostartFolder, TurningOnWritesAnEntryThatStartsTheProgramAndOffRemovesIt)
{
    // Neither the folder nor the file exists yet, and that reads as off.
    EXPECT_FALSE(m_entry.isEnabled());
    QString error;
    ASSERT_TRUE(m_entry.setEnabled(true, &error)) << error.toStdString();
    EXPECT_EQ(m_entry.filePath(), folder() + QStringLiteral("/quillfern.desktop"));
    EXPECT_TRUE(m_entry.isEnabled());
    const QString entry = contentOf(m_entry.filePath());
    EXPECT_TRUE(entry.startsWith(QStringLiteral("[Desktop Entry]\n"))) << entry.toStdString();
    // The line breaks on both sides pin the whole line: a plain path is written without quotes or
    // arguments.
    EXPECT_TRUE(entry.contains(QStringLiteral("\nExec=/usr/bin/quillfern\n"))) << entry.toStdString();

    ASSERT_TRUE(m_entry.setEnabled(false, &error)) << error.toStdString();
    EXPECT_FALSE(QFile::exists(m_entry.filePath()));
    EXPECT_FALSE(m_entry.isEnabled());
    // Off twice is still off, not a failure.
    EXPECT_TRUE(m_entry.setEnabled(false, &error)) << error.toStdString();
}

// One hand-written entry and the state it should read as. The name becomes part of the test's
// name, so it must be unique and made of letters, digits or underscores.
struct StateCase {
    const char *name;
    const char *content;
    bool enabled;
};

class AutostartState : public AutostartFolder, public ::testing::WithParamInterface<StateCase> {};

// The entry is written directly and setEnabled() is not called, so the state has to come from the
// file's content.
TEST_P(AutostartState, FollowsTheEntryTheUserHas)
{
    ASSERT_TRUE(QDir().mkpath(folder()));
    ASSERT_TRUE(writeFile(m_entry.filePath(), QString::fromUtf8(GetParam().content)));
    EXPECT_EQ(m_entry.isEnabled(), GetParam().enabled);
}

// An entry is on when it has a main group and that group holds neither Hidden=true nor
// X-GNOME-Autostart-enabled=false. Spaces around the equals sign make no difference. An empty file
// has no main group and so is off, just like a missing one.
INSTANTIATE_TEST_SUITE_P(
    Entries, AutostartState,
    ::testing::Values(
        StateCase{"Plain", "[Desktop Entry]\nType=Application\nName=Quillfern\nExec=quillfern\n", true},
        StateCase{"Hidden", "[Desktop Entry]\nType=Application\nExec=quillfern\nHidden=true\n", false},
        StateCase{"HiddenWithSpaces", "[Desktop Entry]\nExec=quillfern\nHidden = true\n", false},
        StateCase{"NotHidden", "[Desktop Entry]\nExec=quillfern\nHidden=false\n", true},
        StateCase{"SwitchedOffForGnome", "[Desktop Entry]\nExec=quillfern\nX-GNOME-Autostart-enabled=false\n", false},
        StateCase{"SwitchedOnForGnome", "[Desktop Entry]\nExec=quillfern\nX-GNOME-Autostart-enabled=true\n", true},
        // Whatever it starts, the file named for Quillfern is the user's
        // entry for it.
        StateCase{"AnotherProgram", "[Desktop Entry]\nExec=env QUILLFERN_PORT=5000 /opt/q/quillfern\n", true},
        // Only the main group speaks for the entry.
        StateCase{"HiddenActionOnly", "[Desktop Entry]\nExec=quillfern\n[Desktop Action quiet]\nHidden=true\n", true},
        StateCase{"NoMainGroup", "Exec=quillfern\n", false}, StateCase{"Empty", "", false}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(AutostartFolder, TurningOnReplacesAnEntryTheUserSwitchedOff)
{
    ASSERT_TRUE(QDir().mkpath(folder()));
    // Both the old path and Hidden=true have to go. Changing Exec alone would leave the entry off.
    ASSERT_TRUE(writeFile(m_entry.filePath(), QStringLiteral("[Desktop Entry]\nExec=/old/quillfern\nHidden=true\n")));
    QString error;
    ASSERT_TRUE(m_entry.setEnabled(true, &error)) << error.toStdString();
    EXPECT_TRUE(m_entry.isEnabled());
    EXPECT_TRUE(contentOf(m_entry.filePath()).contains(QStringLiteral("\nExec=/usr/bin/quillfern\n")));
}

// A link in the folder may lead to a system file; writing goes into the
// folder, never through the link.
TEST_F(AutostartFolder, TurningOnReplacesALinkRatherThanItsTarget)
{
    ASSERT_TRUE(QDir().mkpath(folder()));
    const QString target = m_root.filePath(QStringLiteral("elsewhere.desktop"));
    // Hidden, so that the entry reads as off through the link and turning on has something to
    // change. Writing through the link would show up as changed content here.
    const QString targetContent = QStringLiteral("[Desktop Entry]\nExec=quillfern\nHidden=true\n");
    ASSERT_TRUE(writeFile(target, targetContent));
    ASSERT_TRUE(QFile::link(target, m_entry.filePath()));
    QString error;
    ASSERT_TRUE(m_entry.setEnabled(true, &error)) << error.toStdString();
    EXPECT_TRUE(m_entry.isEnabled());
    // Reading as enabled is not enough, since a rewritten target would do that too. The link
    // itself must have given way to a regular file.
    EXPECT_FALSE(QFileInfo(m_entry.filePath()).isSymLink());
    EXPECT_EQ(contentOf(target), targetContent);
}

TEST_F(AutostartFolder, TurningOffRemovesTheUsersOwnEntry)
{
    ASSERT_TRUE(QDir().mkpath(folder()));
    // Another path and an extra argument: turning off goes by the file's name, not by what the
    // entry starts.
    ASSERT_TRUE(writeFile(m_entry.filePath(), QStringLiteral("[Desktop Entry]\nExec=/opt/q/quillfern --quiet\n")));
    QString error;
    ASSERT_TRUE(m_entry.setEnabled(false, &error)) << error.toStdString();
    EXPECT_FALSE(QFile::exists(m_entry.filePath()));
}

TEST_F(AutostartFolder, AFolderThatCannotBeMadeIsAnErrorNamingIt)
{
    // The config folder is a file, so the autostart folder cannot exist.
    ASSERT_TRUE(writeFile(m_root.filePath(QStringLiteral("config")), QStringLiteral("not a folder")));
    QString error;
    // No folder can be made below a regular file, not even by root, so this needs no change of
    // user.
    EXPECT_FALSE(m_entry.setEnabled(true, &error));
    // The message names the folder here, while the failed writes in the next test name the entry
    // file.
    EXPECT_TRUE(error.contains(folder())) << error.toStdString();
    EXPECT_FALSE(m_entry.isEnabled());
}

TEST_F(AutostartFolder, AFolderThatCannotBeWrittenLeavesTheStateAsItWas)
{
    ASSERT_TRUE(QDir().mkpath(folder()));
    // Mode 0505. Creating and removing a file need write permission on the folder, so leaving it
    // out blocks turning on as well as turning off.
    const auto readOnly = QFile::ReadOwner | QFile::ExeOwner | QFile::ReadOther | QFile::ExeOther;
    const auto writable = readOnly | QFile::WriteOwner;
    QString error;

    ASSERT_TRUE(QFile::setPermissions(folder(), readOnly));
    {
        OrdinaryUserFiles ordinary;
        // inEffect() asks by setting the id -1, which is not a valid id: the call changes nothing
        // and returns the current one. In a user namespace without the ordinary id the switch
        // fails silently, and the checks below would run as root.
        QUILLFERN_REQUIRE_FACILITY(OrdinaryUserFiles::inEffect(), "root cannot check files as an ordinary user here");
        EXPECT_FALSE(m_entry.setEnabled(true, &error));
        EXPECT_TRUE(error.contains(m_entry.filePath())) << error.toStdString();
        EXPECT_FALSE(m_entry.isEnabled());
    }

    // Back as the original user by now, since the scope above has ended. The entry is then written
    // for real, to give the second half something to remove.
    ASSERT_TRUE(QFile::setPermissions(folder(), writable));
    ASSERT_TRUE(m_entry.setEnabled(true, &error)) << error.toStdString();
    ASSERT_TRUE(QFile::setPermissions(folder(), readOnly));
    {
        OrdinaryUserFiles ordinary;
        // Clears the message of the first half, which named the same file and would satisfy the
        // check below by itself.
        error.clear();
        EXPECT_FALSE(m_entry.setEnabled(false, &error));
        EXPECT_TRUE(error.contains(m_entry.filePath())) << error.toStdString();
        // The removal failed, so the entry is still there and must go on reading as on.
        EXPECT_TRUE(m_entry.isEnabled());
    }
    // Without write permission an ordinary user's run could not empty the folder, and the
    // temporary root would be left behind.
    QFile::setPermissions(folder(), writable);
}

// Folder names that the Exec line must quote or escape, as a build folder's
// path may hold them.
const char *const awkwardFolders[] = {
    "my build",    "dollar $HOME", "double \"quote\"", "single 'quote'", "back\\slash",
    "tick `date`", "semi;colon",   "hash #1",          "percent 100%",
};

TEST_F(AutostartFolder, EntryIsValidWhateverThePathOfTheProgram)
{
    const QString validator = QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate"));
    QUILLFERN_REQUIRE_FACILITY(!validator.isEmpty(), "needs desktop-file-validate (desktop-file-utils)");
    for (const char *name : awkwardFolders) {
        SCOPED_TRACE(name);
        // The program does not exist at this path; writing an entry does not depend on it. Each
        // round overwrites the same entry file, since the folder stays the same.
        const AutostartEntry entry(folder(), m_root.filePath(QString::fromUtf8(name)) + QStringLiteral("/quillfern"));
        QString error;
        ASSERT_TRUE(entry.setEnabled(true, &error)) << error.toStdString();
        QProcess validate;
        // Puts both output streams into one, so that the check on the output sees warnings
        // wherever the validator prints them.
        validate.setProcessChannelMode(QProcess::MergedChannels);
        validate.start(validator, {entry.filePath()});
        ASSERT_TRUE(validate.waitForFinished(10000));
        EXPECT_EQ(validate.exitCode(), 0);
        // The validator can print warnings and still exit with 0, so silence is asked for as well.
        EXPECT_EQ(validate.readAll(), QByteArray()) << contentOf(entry.filePath()).toStdString();
    }
}

// GLib's launcher, which GNOME's session and many others start autostart
// entries with, runs exactly the program at the awkward path.
TEST_F(AutostartFolder, TheDesktopsLauncherStartsTheProgramAtItsPath)
{
    const QString gio = QStandardPaths::findExecutable(QStringLiteral("gio"));
    QUILLFERN_REQUIRE_FACILITY(!gio.isEmpty(), "needs gio (libglib2.0-bin) to launch the entry");
    const QString marker = m_root.filePath(QStringLiteral("started"));
    for (const char *name : awkwardFolders) {
        // GLib looks for the program before it undoes the doubled percent
        // sign, so it cannot start one whose path holds a percent sign.
        if (QString::fromUtf8(name).contains(QLatin1Char('%'))) {
            continue;
        }
        SCOPED_TRACE(name);
        const QString programFolder = m_root.filePath(QString::fromUtf8(name));
        const QString program = programFolder + QStringLiteral("/quillfern");
        ASSERT_TRUE(QDir().mkpath(programFolder));
        // The script writes the path it was started by, without a line break, so the marker can be
        // compared directly with the program's path. arg() fills in %1 and leaves the %s for
        // printf alone.
        ASSERT_TRUE(writeFile(program, QStringLiteral("#!/bin/sh\nprintf '%s' \"$0\" > '%1'\n").arg(marker)));
        ASSERT_TRUE(QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        // A marker left by the previous folder must not be taken for this round's start.
        QFile::remove(marker);

        const AutostartEntry entry(folder(), program);
        QString error;
        ASSERT_TRUE(entry.setEnabled(true, &error)) << error.toStdString();
        QProcess launch;
        launch.setProcessChannelMode(QProcess::MergedChannels);
        launch.start(gio, {QStringLiteral("launch"), entry.filePath()});
        ASSERT_TRUE(launch.waitForFinished(10000));
        ASSERT_EQ(launch.exitCode(), 0) << launch.readAll().toStdString();
        // gio may return before the program it started has finished. The shell also creates the
        // marker before printf fills it, so the wait is for the full path and not just for the
        // file to exist.
        EXPECT_TRUE(QTest::qWaitFor([&] { return contentOf(marker) == program; }, 10000))
            << contentOf(marker).toStdString();
    }
}

} // namespace
} // namespace quillfern::platform
