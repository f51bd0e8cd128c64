/*
 * Exercises the credential store on real files in a temporary folder: credentials remembered under
 * a certificate's fingerprint must survive save() and a fresh load(), and a file that cannot be
 * used must be set aside, not overwritten. loaded() acts as a new start of the program, so calling
 * it after save() shows what reached the disk. Each test has a folder of its own, and where the
 * test makes no quillfern-remote directory in it, the store has to.
 */
#include "CredentialStore.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace quillfern::remote {
namespace {

// Fingerprints in the form the store accepts: 64 hex digits in uppercase, the length of a SHA-256
// digest.
const QByteArray office = QByteArray("AB").repeated(32);
const QByteArray lounge = QByteArray("0F").repeated(32);

// Permission bits with set-id and sticky bits, or 0 if stat() fails. As 0 is not 0600, a missing
// file fails the comparison too.
mode_t modeOf(const QString &path)
{
    struct stat status{};
    return ::stat(QFile::encodeName(path).constData(), &status) == 0 ? status.st_mode & 07777 : 0;
}

class CredentialStoreTest : public ::testing::Test {
protected:
    QString path() const { return folder.path() + QStringLiteral("/quillfern-remote/credentials.json"); }

    // ASSERT_TRUE only returns from the function it stands in, so a failed open ends this helper
    // but not the test that called it.
    void writeFile(const QString &at, const QByteArray &content)
    {
        // Opening a QFile for writing creates the file but not its directory.
        QDir().mkpath(QFileInfo(at).absolutePath());
        QFile file(at);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    }

    // Gives an empty array both for an empty file and for one that cannot be opened.
    static QByteArray contentOf(const QString &at)
    {
        QFile file(at);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // A store loaded from path(), with the problem it reported.
    std::pair<CredentialStore, QString> loaded() const
    {
        std::pair<CredentialStore, QString> result{CredentialStore(path()), QString()};
        // Tests judge the load by the reported text and by the store's content, so an empty string
        // here means there was nothing to complain about.
        result.first.load(&result.second);
        return result;
    }

    QTemporaryDir folder;
};

TEST_F(CredentialStoreTest, SavedCredentialsComeBackForTheirCertificateOnly)
{
    auto [store, problem] = loaded();
    // There is no file yet, which is an ordinary first start and not a problem to report.
    EXPECT_TRUE(problem.isEmpty()) << problem.toStdString();
    EXPECT_TRUE(store.isEmpty());
    store.remember(office, QStringLiteral("qf1.0123456789abcdef.office"));
    store.remember(lounge, QStringLiteral("qf1.fedcba9876543210.lounge"));
    QString error;
    ASSERT_TRUE(store.save(&error)) << error.toStdString();
    EXPECT_EQ(modeOf(path()), 0600u);

    auto [reread, rereadProblem] = loaded();
    EXPECT_TRUE(rereadProblem.isEmpty()) << rereadProblem.toStdString();
    EXPECT_EQ(reread.credentialFor(office), QStringLiteral("qf1.0123456789abcdef.office"));
    EXPECT_EQ(reread.credentialFor(lounge), QStringLiteral("qf1.fedcba9876543210.lounge"));
    // A well-formed fingerprint that was never remembered gets no credential, rather than that of
    // another desktop.
    EXPECT_FALSE(reread.credentialFor(QByteArray("AA").repeated(32)));
}

TEST_F(CredentialStoreTest, FileIsPrivateToTheUserEvenWhenItWasNot)
{
    writeFile(path(), R"({"desktops":{}})");
    // Opens the mode up first, so that 0600 at the end must come from the store and not from how
    // the file was created.
    ASSERT_EQ(::chmod(QFile::encodeName(path()).constData(), 0644), 0);
    auto [store, problem] = loaded();
    store.remember(office, QStringLiteral("qf1.0123456789abcdef.office"));
    QString error;
    ASSERT_TRUE(store.save(&error)) << error.toStdString();

    EXPECT_EQ(modeOf(path()), 0600u);
    // Hidden entries are listed as well, so a temporary file left behind by save() would show up
    // here.
    EXPECT_TRUE(QDir(QFileInfo(path()).absolutePath()).entryList(QDir::Files | QDir::Hidden)
                == QStringList{QStringLiteral("credentials.json")});
}

TEST_F(CredentialStoreTest, ForgettingDropsOneDesktop)
{
    auto [store, problem] = loaded();
    store.remember(office, QStringLiteral("qf1.0123456789abcdef.office"));
    store.remember(lounge, QStringLiteral("qf1.fedcba9876543210.lounge"));

    // The result tells whether there was an entry to drop: true at first, false once office is
    // gone.
    EXPECT_TRUE(store.forget(office));
    EXPECT_FALSE(store.forget(office));
    QString error;
    ASSERT_TRUE(store.save(&error)) << error.toStdString();

    auto [reread, rereadProblem] = loaded();
    EXPECT_FALSE(reread.credentialFor(office));
    EXPECT_TRUE(reread.credentialFor(lounge));
}

TEST_F(CredentialStoreTest, DamagedFileIsKeptAsideAndTreatedAsEmpty)
{
    // In order: no content, JSON cut short, an array at the top, desktops as an array, a key that
    // is no fingerprint, one in lowercase, an empty credential, and an entry that is a bare
    // string.
    const QByteArray damaged[] = {
        "",
        "{\"desktops\":{\"AB",
        "[]",
        R"({"desktops":[]})",
        R"({"desktops":{"office":{"credential":"qf1.x"}}})",
        // Fingerprints are written in one form only.
        R"({"desktops":{"abababababababababababababababababababababababababababababababab":{"credential":"qf1.x"}}})",
        R"({"desktops":{"ABABABABABABABABABABABABABABABABABABABABABABABABABABABABABABABAB":{"credential":""}}})",
        R"({"desktops":{"ABABABABABABABABABABABABABABABABABABABABABABABABABABABABABABABAB":"qf1.x"}})",
    };
    for (const QByteArray &content : damaged) {
        SCOPED_TRACE(content.toStdString());
        // Clears the copies of the round before. With .damaged still there, this round's file
        // would go to .damaged-2 and the checks below would fail.
        QDir(QFileInfo(path()).absolutePath()).removeRecursively();
        writeFile(path(), content);

        auto [store, problem] = loaded();
        EXPECT_TRUE(store.isEmpty());
        EXPECT_TRUE(problem.contains(path())) << problem.toStdString();
        EXPECT_TRUE(problem.contains(QStringLiteral("damaged"))) << problem.toStdString();
        // The file is moved, not copied, which leaves the path free for the next save().
        EXPECT_FALSE(QFile::exists(path()));
        EXPECT_EQ(contentOf(path() + QStringLiteral(".damaged")), content);

        // The store goes on working, and an earlier damaged copy stays.
        store.remember(office, QStringLiteral("qf1.0123456789abcdef.office"));
        QString error;
        ASSERT_TRUE(store.save(&error)) << error.toStdString();
        // Damages the file just saved. The name .damaged is taken by now, so this copy must go to
        // .damaged-2 and both contents survive.
        writeFile(path(), "again damaged");
        auto [again, againProblem] = loaded();
        EXPECT_TRUE(againProblem.contains(path() + QStringLiteral(".damaged-2"))) << againProblem.toStdString();
        EXPECT_EQ(contentOf(path() + QStringLiteral(".damaged")), content);
        EXPECT_EQ(contentOf(path() + QStringLiteral(".damaged-2")), "again damaged");
    }
}

TEST_F(CredentialStoreTest, SomethingElseInThePlaceOfTheFileIsSetAsideToo)
{
    // A directory cannot be read as a file, and would also block save() if it stayed at this path.
    ASSERT_TRUE(QDir().mkpath(path()));

    auto [store, problem] = loaded();
    EXPECT_TRUE(problem.contains(QStringLiteral("damaged"))) << problem.toStdString();
    store.remember(office, QStringLiteral("qf1.0123456789abcdef.office"));
    QString error;
    ASSERT_TRUE(store.save(&error)) << error.toStdString();
    EXPECT_TRUE(QFileInfo(path() + QStringLiteral(".damaged")).isDir());
    EXPECT_TRUE(loaded().first.credentialFor(office));
}

} // namespace
} // namespace quillfern::remote
