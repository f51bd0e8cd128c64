#include "AvahiBrowseTool.h"
#include "PrivateDaemons.h"
#include "WaitUntil.h"

#include "peer/discovery/AvahiAdvertiser.h"
#include "peer/discovery/AvahiBrowser.h"

#include <RequireFacility.h>

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>

#include <chrono>
#include <memory>
#include <string>

namespace quillfern::peer {
namespace {

using namespace std::chrono_literals;
using quillfern::testing::browsedService;
using quillfern::testing::waitUntil;
using quillfern::testing::PrivateAvahiDaemon;
using quillfern::testing::PrivateBus;

const QString daemonMissing = QStringLiteral("The network discovery service (avahi-daemon) is not running");

QString systemBusSocket()
{
    static const QTemporaryDir directory;
    return directory.filePath(QStringLiteral("system_bus_socket"));
}

// libdbus reads the system bus address once per process, so it is set before
// any test runs and stays: each test decides whether a bus listens there.
class PrivateSystemBusEnvironment : public ::testing::Environment {
public:
    void SetUp() override { qputenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=" + systemBusSocket().toUtf8()); }
};

const ::testing::Environment *const registered = ::testing::AddGlobalTestEnvironment(new PrivateSystemBusEnvironment);

struct AbsenceCase {
    const char *name;
    bool busRunning;
};

void PrintTo(const AbsenceCase &absence, std::ostream *out)
{
    *out << absence.name;
}

class DaemonAbsence : public ::testing::TestWithParam<AbsenceCase> {
protected:
    void SetUp() override
    {
        QUILLFERN_REQUIRE_FACILITY(PrivateBus::available(), "dbus-daemon is not installed");
        if (GetParam().busRunning) {
            ASSERT_TRUE(m_bus.start());
        }
    }

    PrivateBus m_bus{systemBusSocket()};
};

TEST_P(DaemonAbsence, AdvertiserTellsTheUserOnTheGuiThread)
{
    AvahiAdvertiser advertiser;
    QThread *reportingThread = nullptr;
    QObject::connect(
        &advertiser, &ServiceAdvertiser::failed, &advertiser, [&] { reportingThread = QThread::currentThread(); },
        Qt::DirectConnection);
    QSignalSpy failures(&advertiser, &ServiceAdvertiser::failed);

    advertiser.start(QStringLiteral("Quillfern absent"), 47201, QStringLiteral("0a:1b:2c:3d:4e:5f"));

    ASSERT_TRUE(failures.wait(60'000));
    EXPECT_EQ(failures.at(0).at(0).toString(), daemonMissing);
    EXPECT_EQ(reportingThread, QCoreApplication::instance()->thread());

    // Every later attempt says so again, and withdrawing what never got
    // registered is harmless.
    advertiser.stop();
    advertiser.start(QStringLiteral("Quillfern absent"), 47201, std::nullopt);
    ASSERT_TRUE(failures.wait(60'000));
    EXPECT_EQ(failures.at(1).at(0).toString(), daemonMissing);
}

TEST_P(DaemonAbsence, BrowserTellsTheUser)
{
    QString error;
    EXPECT_TRUE(AvahiBrowser::browse(10s, &error).empty());
    EXPECT_EQ(error, daemonMissing);
}

INSTANTIATE_TEST_SUITE_P(Cases, DaemonAbsence,
                         ::testing::Values(AbsenceCase{"noSystemBus", false}, AbsenceCase{"busWithoutAvahi", true}),
                         [](const ::testing::TestParamInfo<AbsenceCase> &info) {
                             return std::string(info.param.name);
                         });

// At login the desktop session may start before avahi-daemon, and a package
// upgrade restarts the daemon under a running session; either way the
// service must come back without the user doing anything.
TEST(DaemonComingAndGoing, ServiceIsRegisteredWheneverTheDaemonRuns)
{
    QUILLFERN_REQUIRE_FACILITY(PrivateBus::available() && PrivateAvahiDaemon::available(),
                               "a private avahi-daemon needs root, unshare, dbus-daemon and avahi-daemon");
    PrivateBus bus(systemBusSocket());
    ASSERT_TRUE(bus.start());
    const QString name = QStringLiteral("Quillfern %1 comes and goes").arg(QCoreApplication::applicationPid());
    const auto visible = [&] { return browsedService(name, false).has_value(); };

    AvahiAdvertiser advertiser;
    QSignalSpy failures(&advertiser, &ServiceAdvertiser::failed);
    advertiser.start(name, 47202, std::nullopt);
    ASSERT_TRUE(failures.wait(60'000));

    PrivateAvahiDaemon daemon;
    ASSERT_TRUE(daemon.start());
    ASSERT_TRUE(waitUntil(visible));

    daemon.stop();
    // The user learns that the desktop cannot be found for now.
    ASSERT_TRUE(waitUntil([&] { return failures.count() >= 2; }));
    EXPECT_EQ(failures.at(1).at(0).toString(), daemonMissing);

    ASSERT_TRUE(daemon.start());
    EXPECT_TRUE(waitUntil(visible));
}

} // namespace
} // namespace quillfern::peer
