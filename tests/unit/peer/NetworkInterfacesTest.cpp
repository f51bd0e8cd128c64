/*
 * Checks how one hardware address and one IPv4 address are picked from a list of interface
 * records, and that the records read from the system are right. The selection suites build their
 * lists by hand and share one case type: the interface with the default route is preferred, and
 * otherwise list order decides. The last tests read the real interfaces through systemInterfaces
 * and compare them with sysfs and the well-known loopback address. They therefore need a Linux
 * machine with those available.
 */
#include "peer/discovery/NetworkInterfaces.h"

#include <gtest/gtest.h>

#include <QFile>

#include <net/if.h>
#include <sys/socket.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace quillfern::peer {
namespace {

// One interface can appear in several records, one per address, told apart by family. AF_PACKET
// records carry the link-level address; the helpers below leave that field empty.
InterfaceRecord link(const char *name, QByteArray address, bool loopback = false)
{
    return {QString::fromLatin1(name), AF_PACKET, std::move(address), loopback};
}

// Leaves ipv4Address at its default, which is enough where the record just has to be passed over
// in the search for a hardware address.
InterfaceRecord ipv4(const char *name, bool loopback = false)
{
    return {QString::fromLatin1(name), AF_INET, {}, loopback};
}

InterfaceRecord ipv6(const char *name)
{
    return {QString::fromLatin1(name), AF_INET6, {}, false};
}

// Chosen so that formatting mistakes show: 0a, 00 and 05 lose a digit without zero padding, and ff
// reveals upper case.
const QByteArray ethernet = QByteArray::fromHex("0aff001bc005");
const QByteArray wireless = QByteArray::fromHex("d45d6401ab10");
// Has the same six-byte length as an Ethernet address, so length alone does not rule out the
// loopback record that carries it.
const QByteArray zeros(6, '\0');

// Serves both the hardware address and the IPv4 suites, as each takes the same inputs and returns
// optional text.
struct SelectionCase {
    const char *name;
    std::vector<InterfaceRecord> records;
    // Empty when no default route is known; it may also name an interface that is not in the list.
    std::optional<QString> defaultRoute;
    std::optional<QString> expected;
};

void PrintTo(const SelectionCase &selection, std::ostream *out)
{
    *out << selection.name;
}

class HardwareAddressSelection : public ::testing::TestWithParam<SelectionCase> {};

TEST_P(HardwareAddressSelection, PicksTheExpectedInterface)
{
    const SelectionCase &selection = GetParam();
    EXPECT_EQ(primaryHardwareAddress(selection.records, selection.defaultRoute), selection.expected);
}

// When the routed interface has no usable hardware address, the choice falls back to list order.
// With the route on wg0, which has just an IPv4 record, wlan0 is taken because it precedes eth0.
// Usable means six bytes and not loopback: the empty tun0, four-byte sit0 and twenty-byte ib0
// addresses are all passed over. If nothing qualifies the result is empty, not a row of zeros.
INSTANTIATE_TEST_SUITE_P(
    Cases, HardwareAddressSelection,
    ::testing::Values(SelectionCase{"defaultRouteBeatsListOrder",
                                    {link("lo", zeros, true), link("eth0", ethernet), link("wlan0", wireless)},
                                    QStringLiteral("wlan0"),
                                    QStringLiteral("d4:5d:64:01:ab:10")},
                      SelectionCase{"bytesAreLowerCaseAndTwoDigits",
                                    {link("eth0", ethernet)},
                                    QStringLiteral("eth0"),
                                    QStringLiteral("0a:ff:00:1b:c0:05")},
                      SelectionCase{"linkRecordListedAfterAddressRecords",
                                    {ipv4("eth0"), ipv6("eth0"), link("wlan0", wireless), link("eth0", ethernet)},
                                    QStringLiteral("eth0"),
                                    QStringLiteral("0a:ff:00:1b:c0:05")},
                      SelectionCase{"withoutDefaultRouteFirstInListOrder",
                                    {link("lo", zeros, true), link("wlan0", wireless), link("eth0", ethernet)},
                                    std::nullopt,
                                    QStringLiteral("d4:5d:64:01:ab:10")},
                      SelectionCase{"loopbackNeverChosenEvenWhenRouted",
                                    {link("lo", zeros, true), ipv4("lo", true), link("eth0", ethernet)},
                                    QStringLiteral("lo"),
                                    QStringLiteral("0a:ff:00:1b:c0:05")},
                      SelectionCase{
                          "defaultRouteOnTunnelWithoutLinkRecord",
                          {link("lo", zeros, true), link("wlan0", wireless), link("eth0", ethernet), ipv4("wg0")},
                          QStringLiteral("wg0"),
                          QStringLiteral("d4:5d:64:01:ab:10")},
                      SelectionCase{"defaultRouteOnTunnelWithEmptyLinkAddress",
                                    {link("tun0", QByteArray()), link("eth0", ethernet)},
                                    QStringLiteral("tun0"),
                                    QStringLiteral("0a:ff:00:1b:c0:05")},
                      SelectionCase{"nonEthernetLinkAddressSkipped",
                                    {link("sit0", QByteArray::fromHex("00000000")), link("ib0", QByteArray(20, '\x01')),
                                     link("eth0", ethernet)},
                                    std::nullopt,
                                    QStringLiteral("0a:ff:00:1b:c0:05")},
                      SelectionCase{"defaultRouteInterfaceNotListed",
                                    {link("eth0", ethernet)},
                                    QStringLiteral("ppp0"),
                                    QStringLiteral("0a:ff:00:1b:c0:05")},
                      SelectionCase{"noLinkLevelRecord",
                                    {link("lo", zeros, true), ipv4("eth0"), ipv6("eth0")},
                                    QStringLiteral("eth0"),
                                    std::nullopt},
                      SelectionCase{"noInterfaces", {}, std::nullopt, std::nullopt}),
    [](const ::testing::TestParamInfo<SelectionCase> &info) { return std::string(info.param.name); });

// The address is a number in host order with the first octet in the highest byte, so 0xc0a80114 is
// c0.a8.01.14, or 192.168.1.20.
InterfaceRecord ipv4At(const char *name, quint32 address, bool loopback = false)
{
    return {QString::fromLatin1(name), AF_INET, {}, loopback, address};
}

class Ipv4AddressSelection : public ::testing::TestWithParam<SelectionCase> {};

TEST_P(Ipv4AddressSelection, PicksTheExpectedAddress)
{
    const SelectionCase &selection = GetParam();
    EXPECT_EQ(primaryIpv4Address(selection.records, selection.defaultRoute), selection.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Ipv4AddressSelection,
    ::testing::Values(
        SelectionCase{"defaultRouteBeatsListOrder",
                      {ipv4At("lo", 0x7f000001, true), ipv4At("eth0", 0xc0a80114), ipv4At("wlan0", 0x0a00002a)},
                      QStringLiteral("wlan0"),
                      QStringLiteral("10.0.0.42")},
        SelectionCase{"firstAddressOfTheRoutedInterface",
                      {link("eth0", ethernet), ipv6("eth0"), ipv4At("eth0", 0xc0a80114), ipv4At("eth0", 0xc0a80115)},
                      QStringLiteral("eth0"),
                      QStringLiteral("192.168.1.20")},
        SelectionCase{"everyByteInPlace",
                      {ipv4At("eth0", 0xfe0180ff)},
                      QStringLiteral("eth0"),
                      QStringLiteral("254.1.128.255")},
        SelectionCase{"withoutDefaultRouteFirstInListOrder",
                      {ipv4At("lo", 0x7f000001, true), ipv4At("wlan0", 0xac100005), ipv4At("eth0", 0xc0a80114)},
                      std::nullopt,
                      QStringLiteral("172.16.0.5")},
        SelectionCase{"routedInterfaceWithoutIpv4",
                      {link("wg0", QByteArray()), ipv6("wg0"), ipv4At("eth0", 0xc0a80114)},
                      QStringLiteral("wg0"),
                      QStringLiteral("192.168.1.20")},
        SelectionCase{"linkLocalOnlyWhenRouted",
                      {ipv4At("usb0", 0xa9fe0a0b), ipv4At("eth0", 0xc0a80114)},
                      std::nullopt,
                      QStringLiteral("192.168.1.20")},
        SelectionCase{"loopbackNeverChosen",
                      {ipv4At("lo", 0x7f000001, true), ipv6("eth0")},
                      QStringLiteral("lo"),
                      std::nullopt},
        SelectionCase{"noInterfaces", {}, std::nullopt, std::nullopt}),
    [](const ::testing::TestParamInfo<SelectionCase> &info) { return std::string(info.param.name); });

// Returns empty bytes if the attribute cannot be read. Trimming removes the newline that sysfs
// puts after the value, which would otherwise break the comparison of addresses.
QByteArray sysfsAttribute(const QString &interfaceName, const char *attribute)
{
    QFile file(QStringLiteral("/sys/class/net/%1/%2").arg(interfaceName, QLatin1String(attribute)));
    return file.open(QIODevice::ReadOnly) ? file.readAll().trimmed() : QByteArray();
}

// The kernel publishes each interface's hardware address and flags in sysfs
// too, so every record read through getifaddrs can be checked against them.
TEST(SystemInterfaces, AgreeWithTheKernelsOwnAccount)
{
    int linkRecords = 0;
    for (const InterfaceRecord &record : systemInterfaces()) {
        const std::string name = record.name.toStdString();
        bool flagsValid = false;
        // The kernel writes the flags as hexadecimal with a 0x prefix, which base 16 accepts. An
        // unreadable attribute arrives as empty text and leaves flagsValid false.
        const uint flags = sysfsAttribute(record.name, "flags").toUInt(&flagsValid, 16);
        // Stops the test here, because flags that failed to parse are 0 and would make the
        // loopback check below meaningless.
        ASSERT_TRUE(flagsValid) << name;
        EXPECT_EQ(record.loopback, (flags & IFF_LOOPBACK) != 0) << name;
        // Records with other address lengths are left out of the comparison; for the rest, toHex
        // with a colon gives the lower-case pairs that sysfs also uses.
        if (record.family == AF_PACKET && record.linkAddress.size() == 6) {
            EXPECT_EQ(record.linkAddress.toHex(':'), sysfsAttribute(record.name, "address")) << name;
            ++linkRecords;
        }
    }
    // Without this count the test would pass on an empty list, since the loop would then check
    // nothing.
    EXPECT_GT(linkRecords, 0) << "every Linux machine has a loopback interface with a link-level record";
}

TEST(SystemInterfaces, ReadIpv4AddressesInHostOrder)
{
    const std::vector<InterfaceRecord> records = systemInterfaces();
    EXPECT_TRUE(std::any_of(records.begin(), records.end(), [](const InterfaceRecord &record) {
        return record.loopback && record.family == AF_INET && record.ipv4Address == 0x7f000001;
    })) << "the loopback interface carries 127.0.0.1";
}

} // namespace
} // namespace quillfern::peer
