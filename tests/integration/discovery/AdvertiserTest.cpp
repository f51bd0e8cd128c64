/*
 * Checks the advertiser against a running avahi-daemon, reading the result back through the
 * separate avahi-browse tool rather than through the advertiser itself. Registration and
 * withdrawal take effect with a delay, so the tests poll with waitUntil before they compare
 * anything. The fixture records failure signals throughout each test and expects none to be left
 * at the end, so a test that provokes a failure has to take it out of the record.
 */
#include "AvahiBrowseTool.h"
#include "WaitUntil.h"

#include "peer/discovery/AvahiAdvertiser.h"

#include <RequireFacility.h>

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProcess>
#include <QSignalSpy>

#include <memory>
#include <optional>
#include <string>

namespace quillfern::peer {
namespace {

using quillfern::testing::avahiDaemonOnSystemBus;
using quillfern::testing::BrowsedService;
using quillfern::testing::browsedService;
using quillfern::testing::waitUntil;

// Names the flag passed to browsedService. Tests that need address, port or TXT data pass
// `resolved`; those that only ask whether a name is listed pass `!resolved`.
constexpr bool resolved = true;

// Names are unique to this process, so services left behind by another run
// or another test cannot be mistaken for this test's.
QString uniqueName(const char *label)
{
    // applicationPid() is static, so this also works where no application object exists yet, as
    // when the parameter cases are built.
    return QStringLiteral("Quillfern %1 %2").arg(QCoreApplication::applicationPid()).arg(QLatin1String(label));
}

class AdvertiserTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QUILLFERN_REQUIRE_FACILITY(avahiDaemonOnSystemBus(),
                                   "no avahi-daemon on the system bus (scripts/lib/facilities.sh starts one)");
        // The spy is connected before a test can call start(), so no failure goes unrecorded.
        m_failures = std::make_unique<QSignalSpy>(&m_advertiser, &ServiceAdvertiser::failed);
    }

    void TearDown() override
    {
        // The spy is still null when SetUp() did not get as far as creating it.
        if (m_failures) {
            EXPECT_EQ(m_failures->count(), 0)
                << "first failure: " << m_failures->value(0).value(0).toString().toStdString();
        }
    }

    AvahiAdvertiser m_advertiser;
    // Declared after the advertiser, so it is destroyed before the object it watches.
    std::unique_ptr<QSignalSpy> m_failures;
};

// One set of arguments for start(), with the name and TXT strings that browsing should then show.
// The two names differ only where the advertiser has to shorten the given one.
struct RecordCase {
    const char *name;
    QString instanceName;
    std::optional<QString> hardwareAddress;
    QString advertisedName;
    QStringList txt;
};

// GoogleTest finds this overload by argument type and prints the case's name when it describes the
// parameter.
void PrintTo(const RecordCase &recordCase, std::ostream *out)
{
    *out << recordCase.name;
}

// A name of `prefix` and two-byte characters, too long for DNS-SD, and the
// longest part of it that fits in 63 bytes.
RecordCase longNameCase()
{
    const QString prefix = uniqueName("long ");
    const QString accents(40, QChar(0x00E9));
    // With a four-digit process id the prefix is 20 bytes, leaving 43. Integer division gives 21
    // characters, or 62 bytes in total; a 22nd would make 64. An odd remainder thus leaves one
    // byte unused instead of splitting a character.
    const qsizetype fitting = (63 - prefix.toUtf8().size()) / 2;
    return RecordCase{"longNameCutAtACharacter", prefix + accents, std::nullopt, prefix + accents.left(fitting), {}};
}

class AdvertisedRecord : public AdvertiserTest, public ::testing::WithParamInterface<RecordCase> {};

TEST_P(AdvertisedRecord, ShowsUpOnLoopbackAsGiven)
{
    const RecordCase &record = GetParam();
    m_advertiser.start(record.instanceName, 47001, record.hardwareAddress);

    std::optional<BrowsedService> seen;
    // The lambda stores each lookup in `seen`, so the result that ended the wait is the one
    // checked below. The assertion also guards the dereferences that follow.
    ASSERT_TRUE(waitUntil([&] { return (seen = browsedService(record.advertisedName, resolved)).has_value(); }));
    EXPECT_EQ(seen->address, QStringLiteral("127.0.0.1"));
    EXPECT_EQ(seen->port, 47001);
    EXPECT_EQ(seen->txt, record.txt);
}

// Each case's `name` becomes the suffix of its test name, so it has to be unique and free of
// spaces.
INSTANTIATE_TEST_SUITE_P(Cases, AdvertisedRecord,
                         ::testing::Values(RecordCase{"withHardwareAddress",
                                                      uniqueName("with address"),
                                                      QStringLiteral("0a:1b:2c:3d:4e:ff"),
                                                      uniqueName("with address"),
                                                      {QStringLiteral("mac=0a:1b:2c:3d:4e:ff")}},
                                           RecordCase{"withoutHardwareAddress",
                                                      uniqueName("without address"),
                                                      std::nullopt,
                                                      uniqueName("without address"),
                                                      {}},
                                           longNameCase()),
                         [](const ::testing::TestParamInfo<RecordCase> &info) { return std::string(info.param.name); });

// The application stops advertising while a phone is connected and starts
// again when the link drops.
TEST_F(AdvertiserTest, StopWithdrawsAndStartRegistersAgain)
{
    const QString name = uniqueName("restarted");
    const auto visible = [&] { return browsedService(name, !resolved).has_value(); };

    m_advertiser.start(name, 47002, std::nullopt);
    ASSERT_TRUE(waitUntil(visible));

    m_advertiser.stop();
    // The name must be seen to disappear first; otherwise the last check could be met by the first
    // registration.
    ASSERT_TRUE(waitUntil([&] { return !visible(); }));

    m_advertiser.start(name, 47002, std::nullopt);
    EXPECT_TRUE(waitUntil(visible));
}

TEST_F(AdvertiserTest, StartingAgainReplacesTheRecord)
{
    const QString name = uniqueName("replaced");
    m_advertiser.start(name, 47003, std::nullopt);
    ASSERT_TRUE(waitUntil([&] { return browsedService(name, !resolved).has_value(); }));

    m_advertiser.start(name, 47004, QStringLiteral("02:00:00:00:00:01"));

    // Were the first record still registered, the second would have had to
    // take another name.
    std::optional<BrowsedService> seen;
    // The name alone does not tell the two records apart, so the wait goes on until the port
    // changes from 47003 to 47004.
    ASSERT_TRUE(waitUntil([&] {
        seen = browsedService(name, resolved);
        return seen && seen->port == 47004;
    }));
    EXPECT_EQ(seen->txt, QStringList{QStringLiteral("mac=02:00:00:00:00:01")});
    EXPECT_FALSE(browsedService(name + QStringLiteral(" #2"), !resolved).has_value());
}

TEST_F(AdvertiserTest, DestroyingTheAdvertiserWithdrawsTheService)
{
    const QString name = uniqueName("destroyed");
    // A separate advertiser, because the fixture's own lives until after the test body. This one
    // can be destroyed while the test still watches.
    auto advertiser = std::make_unique<AvahiAdvertiser>();
    advertiser->start(name, 47005, std::nullopt);
    const auto visible = [&] { return browsedService(name, !resolved).has_value(); };
    ASSERT_TRUE(waitUntil(visible));

    advertiser.reset();

    EXPECT_TRUE(waitUntil([&] { return !visible(); }));
}

TEST_F(AdvertiserTest, RecordTheDaemonRefusesIsReportedWithItsReason)
{
    // The empty instance name is what gets the record refused.
    m_advertiser.start(QString(), 47008, std::nullopt);

    ASSERT_TRUE(m_failures->wait(60'000));
    // takeFirst() removes the expected failure from the spy, so TearDown() counts zero. A second
    // failure would still be reported there.
    EXPECT_EQ(m_failures->takeFirst().at(0).toString(),
              QStringLiteral("The network discovery service (avahi-daemon) reported an error: Invalid service name"));
}

// Two desktops with the same name on one network: the second must still be
// found, under the name avahi-daemon derives for it.
TEST_F(AdvertiserTest, TakenNameIsReplacedByAnAlternative)
{
    const QString name = uniqueName("taken");
    QProcess holder;
    holder.start(QStringLiteral("avahi-publish-service"),
                 {name, QStringLiteral("_tamblix._tcp"), QStringLiteral("47006")});
    ASSERT_TRUE(holder.waitForStarted());
    // The other process must hold the name before the advertiser asks for it; otherwise the
    // advertiser could get the plain name and the holder would be the one in conflict.
    ASSERT_TRUE(waitUntil([&] { return browsedService(name, !resolved).has_value(); }));

    m_advertiser.start(name, 47007, std::nullopt);

    std::optional<BrowsedService> seen;
    // An expectation rather than an assertion, so the test carries on and stops the holder even
    // when the alternative name never shows up. `seen` is therefore checked before use.
    EXPECT_TRUE(waitUntil([&] { return (seen = browsedService(name + QStringLiteral(" #2"), resolved)).has_value(); }));
    if (seen) {
        EXPECT_EQ(seen->port, 47007);
    }
    holder.terminate();
    holder.waitForFinished();
}

} // namespace
} // namespace quillfern::peer
