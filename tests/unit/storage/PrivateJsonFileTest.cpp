#include "storage/PrivateJsonFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QTemporaryDir>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace quillfern::storage {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::SizeIs;

Q_LOGGING_CATEGORY(testFileLog, "quillfern.test.file")

// What the file's warnings said while one of these lives.
class CapturedWarnings {
public:
    CapturedWarnings()
    {
        s_current = this;
        m_previous = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &, const QString &message) {
            if (type == QtWarningMsg) {
                s_current->lines.append(message);
            }
        });
    }
    ~CapturedWarnings()
    {
        qInstallMessageHandler(m_previous);
        s_current = nullptr;
    }
    CapturedWarnings(const CapturedWarnings &) = delete;
    CapturedWarnings &operator=(const CapturedWarnings &) = delete;

    QStringList lines;

private:
    static inline CapturedWarnings *s_current = nullptr;
    QtMessageHandler m_previous;
};

// One file in a folder of its own, named and spoken of as a caller would.
class PrivateJsonFileTest : public ::testing::Test {
protected:
    QString path() const { return m_folder->filePath(QStringLiteral("kept.json")); }
    QString asidePath() const { return path() + QStringLiteral(".damaged-20270104-093000"); }

    PrivateJsonFile open() const
    {
        return PrivateJsonFile(path(), [this] { return m_now; }, testFileLog,
                               {QStringLiteral("the kept file"), QStringLiteral("nothing is kept until saved again"),
                                QStringLiteral("nothing is saved this run"), QStringLiteral("it is lost")});
    }

    // Writes `content` as this program would, readable by the user alone.
    static void writeRaw(const QString &at, const QByteArray &content)
    {
        QFile::remove(at);
        QFile file(at);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
        file.close();
        QFile::setPermissions(at, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }

    static QByteArray contentOf(const QString &at)
    {
        QFile file(at);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QStringList setAside() const
    {
        return QDir(m_folder->path())
            .entryList({QStringLiteral("kept.json.damaged-*")}, QDir::AllEntries | QDir::System);
    }

    static QJsonObject sample() { return QJsonObject{{QStringLiteral("version"), 1}}; }

    std::unique_ptr<QTemporaryDir> m_folder = std::make_unique<QTemporaryDir>();
    QDateTime m_now = QDateTime(QDate(2027, 1, 4), QTime(9, 30));
};

TEST_F(PrivateJsonFileTest, WhatIsWrittenIsReadBackFromAFileOnlyItsUserMayReadOrChange)
{
    const QString inNewFolder = m_folder->filePath(QStringLiteral("quillfern/kept.json"));
    PrivateJsonFile file(inNewFolder, [this] { return m_now; }, testFileLog, {});
    ASSERT_TRUE(file.write(sample()));

    EXPECT_EQ(QFileInfo(inNewFolder).permissions() & ~(QFileDevice::ReadUser | QFileDevice::WriteUser),
              QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    EXPECT_EQ(PrivateJsonFile(inNewFolder, [this] { return m_now; }, testFileLog, {}).read(), sample());
    EXPECT_EQ(open().read(), std::nullopt) << "no file is read as absent";
}

// Whatever is wrong with it, the file is moved out of the way whole, for
// the user to look at, said once in the log, and read as absent; the next
// save starts a new one.
TEST_F(PrivateJsonFileTest, AFileThatCannotBeBelievedIsSetAsideWholeAndSaidOnce)
{
    struct Case {
        const char *name;
        std::function<void(const QString &)> spoil;
        const char *said;
    };
    const Case cases[] = {
        {"not JSON", [](const QString &at) { writeRaw(at, R"({"version":)"); }, "is damaged"},
        {"a list, not an object", [](const QString &at) { writeRaw(at, "[1,2]"); }, "is damaged"},
        {"a folder in its place", [](const QString &at) { QDir().mkpath(at); }, "is not a regular file"},
        {"a symbolic link",
         [](const QString &at) {
             writeRaw(at + QStringLiteral(".real"), R"({"version":1})");
             QFile::link(at + QStringLiteral(".real"), at);
         },
         "is a symbolic link"},
        {"writable by its group",
         [](const QString &at) {
             writeRaw(at, R"({"version":1})");
             QFile::setPermissions(at, QFileInfo(at).permissions() | QFileDevice::WriteGroup);
         },
         "can be changed by other users"},
        {"writable by others",
         [](const QString &at) {
             writeRaw(at, R"({"version":1})");
             QFile::setPermissions(at, QFileInfo(at).permissions() | QFileDevice::WriteOther);
         },
         "can be changed by other users"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        m_folder = std::make_unique<QTemporaryDir>();
        c.spoil(path());
        const QFileInfo before(path());
        const QByteArray content = before.isFile() && !before.isSymLink() ? contentOf(path()) : QByteArray();

        CapturedWarnings warnings;
        PrivateJsonFile file = open();
        EXPECT_EQ(file.read(), std::nullopt);
        EXPECT_THAT(setAside(), ElementsAre(QFileInfo(asidePath()).fileName()));
        EXPECT_FALSE(QFileInfo(path()).exists() || QFileInfo(path()).isSymLink());
        if (!content.isEmpty()) {
            EXPECT_EQ(contentOf(asidePath()), content);
        }
        ASSERT_THAT(warnings.lines, SizeIs(1));
        EXPECT_THAT(warnings.lines.front().toStdString(), HasSubstr(c.said));
        EXPECT_THAT(warnings.lines.front().toStdString(), HasSubstr("nothing is kept until saved again"));

        ASSERT_TRUE(file.write(sample()));
        EXPECT_EQ(open().read(), sample());
        EXPECT_THAT(setAside(), SizeIs(1)) << "the one set aside stays";
    }
}

// A damaged file that cannot be moved (a copy set aside in the same second
// holds the name) is never written over: what the user might still recover
// stays where it is for the whole run.
TEST_F(PrivateJsonFileTest, ADamagedFileThatCannotBeSetAsideIsNeverWrittenOver)
{
    writeRaw(asidePath(), "set aside before");
    writeRaw(path(), R"({"version":)");

    CapturedWarnings warnings;
    PrivateJsonFile file = open();
    EXPECT_EQ(file.read(), std::nullopt);
    EXPECT_FALSE(file.write(sample()));

    EXPECT_EQ(contentOf(path()), R"({"version":)");
    EXPECT_EQ(contentOf(asidePath()), "set aside before");
    ASSERT_THAT(warnings.lines, SizeIs(1));
    EXPECT_THAT(warnings.lines.front().toStdString(), HasSubstr("cannot be moved aside; nothing is saved this run"));
}

} // namespace
} // namespace quillfern::storage
