#include "peer/trust/TrustedPhones.h"

#include "RequireFacility.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimeZone>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#include <unistd.h>

namespace quillfern::peer {
namespace {

using ::testing::IsEmpty;
using ::testing::SizeIs;
using Standing = TrustedPhones::Standing;

// Thirty-two hex pairs, the length of a SHA-256 fingerprint. The first pair, AB, is what a later
// test swaps to pose as another desktop.
const QString fingerprint = QStringLiteral("AB:CD:EF:01:23:45:67:89:00:11:22:33:44:55:66:77:88:99:AA:BB:CC:DD:EE:FF:"
                                           "00:11:22:33:44:55:66:77");
const QDateTime morning(QDate(2026, 12, 17), QTime(8, 0), QTimeZone::utc());

class TrustedPhonesTest : public ::testing::Test {
protected:
    QString path() const { return m_folder->filePath(QStringLiteral("trusted-phones.json")); }

    // An empty folder, as on a first start.
    void startOver() { m_folder = std::make_unique<QTemporaryDir>(); }

    // The clock lambdas hold the fixture and read now at each call, so moving now affects a list
    // that is already open. The result must therefore not outlive the fixture. The identity is
    // copied into its lambda, so a temporary argument is fine.
    std::unique_ptr<TrustedPhones> open(const QString &identity = fingerprint)
    {
        return std::make_unique<TrustedPhones>(
            TrustedPhoneFile(path(), [this] { return now; }), [identity] { return identity; }, [this] { return now; });
    }

    // What was set aside beside the list.
    QStringList setAside() const
    {
        // What is set aside may be a folder or a link as well as a file, hence AllEntries. System
        // is added because Qt leaves out broken links without it.
        return QDir(m_folder->path())
            .entryList({QStringLiteral("trusted-phones.json.damaged-*")},
                       QDir::AllEntries | QDir::System | QDir::Hidden);
    }

    // Replaces the list with content of the test's choosing. A failed ASSERT here leaves just this
    // helper, not the test that called it.
    void write(const QByteArray &content) const
    {
        QFile file(path());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
        file.close();
        // Owner-only permissions leave the content as the one reason to refuse the file, whatever
        // the umask of the test run.
        QFile::setPermissions(path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }

    QDateTime now = morning;

private:
    // Held by pointer so that startOver() can swap in a new folder, which also deletes the old one
    // with its files.
    std::unique_ptr<QTemporaryDir> m_folder = std::make_unique<QTemporaryDir>();
};

TEST_F(TrustedPhonesTest, ARememberedPhoneIsKnownAcrossRestartsByItsCredentialAlone)
{
    // The list object is a temporary and is gone after this statement, so what later opens know
    // about the phone came through the file.
    const TrustedPhones::Issued issued = open()->remember(QStringLiteral("Anna's phone"));
    // The secret is what follows the second dot, in URL-safe base64. Sixteen bytes are 128 bits,
    // the least accepted here.
    EXPECT_GE(
        QByteArray::fromBase64(issued.credential.section('.', 2).toLatin1(), QByteArray::Base64UrlEncoding).size(), 16);

    // Moved before the phone is recognised, so that first and last use end up three days apart and
    // cannot be mistaken for each other.
    now = morning.addDays(3);
    const auto phones = open();
    const TrustedPhones::Recognition recognition = phones->recognise(issued.credential);
    EXPECT_EQ(recognition.standing, Standing::trusted);
    EXPECT_EQ(recognition.phoneId, issued.phoneId);
    EXPECT_EQ(recognition.name, QStringLiteral("Anna's phone"));

    // The list that recognised the phone is still alive here, so the new last use must have been
    // saved at recognition and not on destruction.
    const QVariantMap listed = open()->property("phones").toList().value(0).toMap();
    EXPECT_EQ(listed.value(QStringLiteral("name")), QStringLiteral("Anna's phone"));
    EXPECT_EQ(listed.value(QStringLiteral("firstUse")).toDateTime(), morning);
    EXPECT_EQ(listed.value(QStringLiteral("lastUse")).toDateTime(), morning.addDays(3));
}

TEST_F(TrustedPhonesTest, TheFileIsPrivateAndHoldsNoCredential)
{
    const TrustedPhones::Issued issued = open()->remember(QStringLiteral("Anna's phone"));
    QFile file(path());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray content = file.readAll();
    // The search is for the secret part alone; the parts before it are not checked.
    EXPECT_FALSE(content.contains(issued.credential.section('.', 2).toLatin1()));
    // Qt reports the owner's rights twice when the owner is the current user, as Owner and as
    // User. Comparing for equality also rules out any right for group or others, so this is mode
    // 0600.
    EXPECT_EQ(QFileInfo(path()).permissions(),
              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser | QFileDevice::WriteUser);
}

TEST_F(TrustedPhonesTest, CredentialsAreJudgedByWhoseTheyAre)
{
    const auto phones = open();
    const QString kept = phones->remember(QStringLiteral("Kept")).credential;
    const TrustedPhones::Issued gone = phones->remember(QStringLiteral("Gone"));
    phones->forget(gone.phoneId);
    // The other identity differs in its first pair alone: sliced(3) drops "AB:" and "00:" takes
    // its place.
    const QString otherDesktops =
        open(QStringLiteral("00:") + fingerprint.sliced(3))->remember(QStringLiteral("X")).credential;

    struct Case {
        const char *name;
        QString credential;
        Standing standing;
    };
    QString altered = kept;
    // The last character becomes A, or B if it was A already, so the altered text differs from the
    // kept one whatever was drawn.
    altered[altered.size() - 1] = altered.back() == QLatin1Char('A') ? QLatin1Char('B') : QLatin1Char('A');
    // A credential of this scheme and this desktop that matches no entry counts as forgotten. One
    // with another scheme, another fingerprint or no such shape at all is not ours.
    const Case cases[] = {
        {"kept", kept, Standing::trusted},
        {"forgotten", gone.credential, Standing::forgotten},
        {"one character changed", altered, Standing::forgotten},
        {"another desktop's", otherDesktops, Standing::notOurs},
        {"another scheme", QStringLiteral("qf2") + kept.sliced(3), Standing::notOurs},
        {"no credential", QString(), Standing::notOurs},
        {"text", QStringLiteral("hello"), Standing::notOurs},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(phones->recognise(c.credential).standing, c.standing);
    }
}

TEST_F(TrustedPhonesTest, ForgettingTellsWhoWasForgottenAndOnlyOnce)
{
    const auto phones = open();
    const TrustedPhones::Issued issued = phones->remember(QStringLiteral("Anna's phone"));
    std::vector<QString> forgotten;
    // Connected without a context object, so the lambda runs directly inside forget() and the ids
    // are complete when it returns.
    QObject::connect(phones.get(), &TrustedPhones::forgotten, [&](const QString &id) { forgotten.push_back(id); });
    phones->forget(issued.phoneId);
    // The id is no longer listed, so this call must not signal again; a second signal would make
    // the vector two long.
    phones->forget(issued.phoneId);
    EXPECT_EQ(forgotten, std::vector{issued.phoneId});
    EXPECT_THAT(open()->property("phones").toList(), IsEmpty());
}

TEST_F(TrustedPhonesTest, AFileThatCannotBeBelievedIsSetAsideAndReadAsEmpty)
{
    struct Case {
        const char *name;
        std::function<void()> spoil;
    };
    const Case cases[] = {
        {"not JSON", [this] { write("{\"version\":1,\"phones\":[{"); }},
        {"another version", [this] { write(R"({"version":2,"phones":[]})"); }},
        {"a bad entry",
         [this] {
             write(R"({"version":1,"phones":[{"name":"x","credentialSha256":"zz","firstUse":"","lastUse":""}]})");
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        startOver();
        const QString credential = open()->remember(QStringLiteral("Anna's phone")).credential;
        c.spoil();

        const auto phones = open();
        EXPECT_THAT(phones->property("phones").toList(), IsEmpty());
        EXPECT_EQ(phones->recognise(credential).standing, Standing::forgotten);
        EXPECT_THAT(setAside(), SizeIs(1));
        // Trusting again starts a new file; the damaged one stays aside.
        now = now.addSecs(1);
        phones->remember(QStringLiteral("Ben's phone"));
        EXPECT_THAT(open()->property("phones").toList(), SizeIs(1));
        EXPECT_THAT(setAside(), SizeIs(1));
    }
}

TEST_F(TrustedPhonesTest, AnotherUsersFileIsSetAside)
{
    QUILLFERN_REQUIRE_FACILITY(::geteuid() == 0, "needs root to give the file to another user");
    const QString credential = open()->remember(QStringLiteral("Anna's phone")).credential;
    // Root of a user namespace that maps only itself has no other user to
    // give the file to.
    const int failure = ::chown(path().toLocal8Bit().constData(), 65534, 65534) == 0 ? 0 : errno;
    // chown gives EINVAL for an id the user namespace does not map. Any other error is a real
    // failure, which the next check reports.
    QUILLFERN_REQUIRE_FACILITY(failure != EINVAL, "no other user exists in this user namespace");
    ASSERT_EQ(failure, 0) << std::strerror(failure);

    // Root can read the file whoever owns it, so the refusal has to come from looking at the
    // owner.
    EXPECT_EQ(open()->recognise(credential).standing, Standing::forgotten);
    EXPECT_THAT(setAside(), SizeIs(1));
}

} // namespace
} // namespace quillfern::peer
