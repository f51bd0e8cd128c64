/*
 * Checks namesThisMachine() with a table of host strings, each paired with a set of local names
 * and the expected verdict. One set has addresses and a bare host name, the other only a dotted
 * host name, so the same string can be local for one and foreign for the other. Two more tests
 * cover a machine without a host name and the names read from the running machine.
 */
#include "peer/link/LocalNames.h"

#include <gtest/gtest.h>

namespace quillfern::peer {
namespace {

QHostAddress scoped(const char *address, const char *scope)
{
    QHostAddress result{QString::fromLatin1(address)};
    result.setScopeId(QString::fromLatin1(scope));
    return result;
}

// The host name is in mixed case while the table spells it in several ways, so comparing has to
// ignore case.
const LocalNames machine{
    {QHostAddress(QStringLiteral("192.168.1.20")), QHostAddress(QStringLiteral("127.0.0.1")),
     QHostAddress(QStringLiteral("::1")), QHostAddress(QStringLiteral("2001:db8::7")), scoped("fe80::1", "wlan0")},
    QStringLiteral("Quill-Desk"),
};

// Without addresses even a numeric host is foreign here. Of the dotted name the whole or the first
// label with .local counts: "quill-desk.local" is local, but neither the bare "quill-desk" nor
// "quill-desk.home.arpa.local" is.
const LocalNames fullyQualified{{}, QStringLiteral("quill-desk.home.arpa")};

struct HostCase {
    const char *host;
    // A reference is enough, since both sets live at namespace scope and outlast the table.
    const LocalNames &names;
    bool local;
};

TEST(LocalNames, OnlyThisMachinesAddressesAndNamesAreLocal)
{
    // The port may be missing or empty but not a word, and a name may end in one dot but not two.
    // IPv6 needs brackets, which nothing else may have; its scope can be written with %25, with %
    // or left out. An IPv4 address mapped into IPv6 counts as the IPv4 one. Names are compared
    // whole, so "quill-desk.local.rebound.example" fails although it begins with a local name.
    const HostCase cases[] = {
        {"192.168.1.20:47913", machine, true},
        {"192.168.1.20", machine, true},
        {"192.168.1.20:", machine, true},
        {"127.0.0.1:5", machine, true},
        {"[::1]:47913", machine, true},
        {"[2001:DB8::7]", machine, true},
        {"[fe80::1%25wlan0]:47913", machine, true},
        {"[fe80::1%wlan0]", machine, true},
        {"[fe80::1]", machine, true},
        {"[::ffff:192.168.1.20]:47913", machine, true},
        {"quill-desk", machine, true},
        {"QUILL-DESK:47913", machine, true},
        {"quill-desk.local", machine, true},
        {"Quill-Desk.Local.:47913", machine, true},
        {"localhost:47913", machine, true},
        {"LOCALHOST", machine, true},
        {"localhost.", machine, true},
        {"quill-desk.home.arpa:47913", fullyQualified, true},
        {"quill-desk.local", fullyQualified, true},
        {"localhost", fullyQualified, true},

        {"rebound.example", machine, false},
        {"rebound.example:47913", machine, false},
        {"192.168.1.21", machine, false},
        {"[fe80::2%25wlan0]", machine, false},
        {"[::ffff:192.168.1.21]", machine, false},
        {"quill-desk.rebound.example", machine, false},
        {"quill-desk.local.rebound.example", machine, false},
        {"localhost.rebound.example", machine, false},
        {"not-quill-desk.local", machine, false},
        {"quill-desk..", machine, false},
        {"user@quill-desk", machine, false},
        {"", machine, false},
        {".", machine, false},
        {":47913", machine, false},
        {"[::1", machine, false},
        {"::1", machine, false},
        {"2001:db8::7", machine, false},
        {"[::1]x", machine, false},
        {"[::1]:47913:1", machine, false},
        {"[quill-desk]", machine, false},
        {"[192.168.1.20]", machine, false},
        {"192.168.1.20:port", machine, false},
        {"192.168.1.20:47913:1", machine, false},
        {"192.168.1.20, rebound.example", machine, false},
        {"quill-desk", fullyQualified, false},
        {"quill-desk.home.arpa.local", fullyQualified, false},
        {"192.168.1.20", fullyQualified, false},
    };
    for (const HostCase &c : cases)
        EXPECT_EQ(namesThisMachine(c.host, c.names), c.local) << '"' << c.host << '"';
}

TEST(LocalNames, WithoutAHostNameOnlyAddressesAndLocalhostAreLocal)
{
    // An empty host name with .local added would give ".local", which must not become a name of
    // this machine.
    const LocalNames nameless{{QHostAddress(QStringLiteral("10.0.0.2"))}, QString()};

    EXPECT_TRUE(namesThisMachine("10.0.0.2", nameless));
    EXPECT_TRUE(namesThisMachine("localhost", nameless));
    EXPECT_FALSE(namesThisMachine(".local", nameless));
}

TEST(LocalNames, TheMachineItselfKnowsItsLoopbackAndHostName)
{
    const LocalNames current = currentLocalNames();

    EXPECT_TRUE(namesThisMachine("127.0.0.1:47913", current));
    EXPECT_TRUE(namesThisMachine(current.hostName.toUtf8(), current));
}

} // namespace
} // namespace quillfern::peer
