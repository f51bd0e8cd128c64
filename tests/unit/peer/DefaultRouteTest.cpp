/*
 * Feeds route tables, written as text in the column layout of Linux's /proc/net/route, to the
 * parser and checks which interface name comes back. The table-driven cases join the header and
 * generated rows in memory and pass the bytes straight to defaultRouteInterfaceIn. A separate test
 * writes such a table to a temporary file, so that opening and reading by path is covered without
 * depending on the routes of the machine running the tests.
 */
#include "peer/discovery/DefaultRoute.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <optional>
#include <string>

namespace quillfern::peer {
namespace {

const QByteArray header = "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n";

QByteArray route(const char *interfaceName, const char *destination, int metric, const char *mask)
{
    return QByteArray(interfaceName) + '\t' + destination + "\t0100A8C0\t0003\t0\t0\t" + QByteArray::number(metric)
           + '\t' + mask + "\t0\t0\t0\n";
}

struct RouteCase {
    const char *name;
    QByteArray table;
    // An empty optional means that the table holds no default route.
    std::optional<QString> expected;
};

void PrintTo(const RouteCase &routeCase, std::ostream *out)
{
    *out << routeCase.name;
}

class DefaultRouteParsing : public ::testing::TestWithParam<RouteCase> {};

TEST_P(DefaultRouteParsing, FindsTheDefaultRouteInterface)
{
    EXPECT_EQ(defaultRouteInterfaceIn(GetParam().table), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DefaultRouteParsing,
    ::testing::Values(
        RouteCase{"singleDefault",
                  header + route("eth0", "0000A8C0", 100, "00FFFFFF") + route("eth0", "00000000", 100, "00000000"),
                  QStringLiteral("eth0")},
        RouteCase{"lowestMetricWins",
                  header + route("eth0", "00000000", 600, "00000000") + route("wlan0", "00000000", 100, "00000000")
                      + route("wwan0", "00000000", 20000, "00000000"),
                  QStringLiteral("wlan0")},
        RouteCase{"metricIsDecimalNotHex",
                  header + route("eth0", "00000000", 20, "00000000") + route("wlan0", "00000000", 19, "00000000"),
                  QStringLiteral("wlan0")},
        RouteCase{"tieGoesToTheFirst",
                  header + route("eth0", "00000000", 100, "00000000") + route("wlan0", "00000000", 100, "00000000"),
                  QStringLiteral("eth0")},
        RouteCase{"zeroDestinationWithNarrowMaskIsNotDefault",
                  header + route("eth1", "00000000", 0, "000000FF") + route("eth0", "00000000", 100, "00000000"),
                  QStringLiteral("eth0")},
        RouteCase{"onlyLocalRoutes", header + route("eth0", "0000A8C0", 100, "00FFFFFF"), std::nullopt},
        RouteCase{"malformedLinesSkipped",
                  header + "eth1\t00000000\t00000000\n" + route("eth2", "00000000", 0, "zz") + "eth3\t00000000\t0\t0003"
                      + "\t0\t0\tlow\t00000000\t0\t0\t0\n" + "\n" + route("eth0", "00000000", 100, "00000000"),
                  QStringLiteral("eth0")},
        RouteCase{"headerIsNotARoute", "wlan0 00000000 0 0003 0 0 0 00000000 0 0 0\n", std::nullopt},
        RouteCase{"empty", QByteArray(), std::nullopt}),
    [](const ::testing::TestParamInfo<RouteCase> &info) { return std::string(info.param.name); });

TEST(DefaultRouteFile, ReadsTheTableAtTheGivenPath)
{
    QTemporaryDir directory;
    ASSERT_TRUE(directory.isValid());
    QFile table(directory.filePath(QStringLiteral("route")));
    ASSERT_TRUE(table.open(QIODevice::WriteOnly));
    table.write(header + route("enp3s0", "00000000", 100, "00000000"));
    // Closing flushes the buffered bytes, so the reader that opens the path next sees the whole
    // table.
    table.close();

    EXPECT_EQ(defaultRouteInterface(table.fileName()), QStringLiteral("enp3s0"));
    // A table that cannot be opened gives the same answer as one without a default route.
    EXPECT_EQ(defaultRouteInterface(directory.filePath(QStringLiteral("missing"))), std::nullopt);
}

} // namespace
} // namespace quillfern::peer
