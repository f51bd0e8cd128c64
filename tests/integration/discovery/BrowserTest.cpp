/*
 * Checks the browser against services published on a running avahi-daemon, first by the project's
 * own advertiser and then by the avahi-publish-service tool, which can publish TXT entries of any
 * form. Publishing takes effect with a delay, so each test repeats whole browses until its service
 * turns up and then compares the last result. The process id in the names keeps parallel runs
 * apart.
 */
#include "AvahiBrowseTool.h"
#include "WaitUntil.h"

#include "peer/discovery/AvahiAdvertiser.h"
#include "peer/discovery/AvahiBrowser.h"

#include <RequireFacility.h>

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProcess>

#include <algorithm>
#include <chrono>
#include <optional>

namespace quillfern::peer {
namespace {

using namespace std::chrono_literals;
using quillfern::testing::avahiDaemonOnSystemBus;
using quillfern::testing::waitUntil;

QString uniqueName(const char *label)
{
    return QStringLiteral("Quillfern %1 %2").arg(QCoreApplication::applicationPid()).arg(QLatin1String(label));
}

class BrowserTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Checked before each test, since both need the daemon to publish as well as to browse.
        QUILLFERN_REQUIRE_FACILITY(avahiDaemonOnSystemBus(),
                                   "no avahi-daemon on the system bus (scripts/lib/facilities.sh starts one)");
    }

    // The service named `name` in one browse; the browse must not fail.
    std::optional<DiscoveredService> browseFor(const QString &name)
    {
        QString error;
        const std::vector<DiscoveredService> found = AvahiBrowser::browse(10s, &error);
        // Not finding the service yet is normal while a test polls, but an error is not: this
        // expectation fails the test even if a later browse succeeds.
        EXPECT_EQ(error, QString());
        // Compares the whole instance name, so services published by others on the network are
        // passed over.
        const auto match = std::ranges::find(found, name, &DiscoveredService::instanceName);
        if (match == found.end()) {
            return std::nullopt;
        }
        return *match;
    }
};

TEST_F(BrowserTest, FindsTheAdvertisedDesktop)
{
    const QString name = uniqueName("browsed");
    AvahiAdvertiser advertiser;
    advertiser.start(name, 47101, QStringLiteral("0a:1b:2c:3d:4e:5f"));

    std::optional<DiscoveredService> found;
    // `found` keeps the result of the browse that ended the wait, and the assertion ensures it is
    // set before it is dereferenced.
    ASSERT_TRUE(waitUntil([&] { return (found = browseFor(name)).has_value(); }));
    EXPECT_EQ(found->address, QStringLiteral("127.0.0.1"));
    EXPECT_EQ(found->port, 47101);
    // The host part differs between machines, so only the mDNS domain is checked.
    EXPECT_TRUE(found->hostName.endsWith(QStringLiteral(".local"))) << found->hostName.toStdString();
    EXPECT_EQ(found->txt, (QMap<QString, QString>{{QStringLiteral("mac"), QStringLiteral("0a:1b:2c:3d:4e:5f")}}));
}

// Desktops running other software may publish more in their TXT record than
// Quillfern does.
TEST_F(BrowserTest, ReadsEveryTxtEntry)
{
    const QString name = uniqueName("txt entries");
    QProcess publisher;
    // The entries cover the forms a TXT string can take: a plain pair, a value that itself
    // contains '=', a key without '=' and a key with an empty value.
    publisher.start(QStringLiteral("avahi-publish-service"),
                    {name, QStringLiteral("_tamblix._tcp"), QStringLiteral("47102"),
                     QStringLiteral("mac=aa:bb:cc:dd:ee:ff"), QStringLiteral("note=a=b"), QStringLiteral("flag"),
                     QStringLiteral("empty=")});
    ASSERT_TRUE(publisher.waitForStarted());

    std::optional<DiscoveredService> found;
    // An expectation rather than an assertion, so the publisher is still stopped below when the
    // service is not found.
    EXPECT_TRUE(waitUntil([&] { return (found = browseFor(name)).has_value(); }));
    if (found) {
        // Only the first '=' separates key and value, so "note=a=b" gives "a=b". QString treats
        // null and empty as equal, so this comparison accepts either for "flag" and "empty".
        EXPECT_EQ(found->txt, (QMap<QString, QString>{{QStringLiteral("mac"), QStringLiteral("aa:bb:cc:dd:ee:ff")},
                                                      {QStringLiteral("note"), QStringLiteral("a=b")},
                                                      {QStringLiteral("flag"), QString()},
                                                      {QStringLiteral("empty"), QString()}}));
    }
    publisher.terminate();
    publisher.waitForFinished();
}

} // namespace
} // namespace quillfern::peer
