#pragma once

#include <QByteArray>
#include <QString>

#include <optional>
#include <vector>

namespace quillfern::peer {

// One address of one network interface, as getifaddrs lists it: an interface
// appears once for each family it has an address in.
struct InterfaceRecord {
    QString name;
    // AF_PACKET, AF_INET or AF_INET6.
    int family = 0;
    // The raw link-level address; only AF_PACKET records carry one.
    QByteArray linkAddress;
    bool loopback = false;

    friend bool operator==(const InterfaceRecord &, const InterfaceRecord &) = default;
};

// The interfaces of this machine in the order the kernel lists them; empty
// when they cannot be read.
std::vector<InterfaceRecord> systemInterfaces();

// The hardware address the phone is told about, as six lower-case two-digit
// hex bytes joined by colons. The interface that carries the default route is
// the one the phone most likely reaches us through; when it has no Ethernet
// address (a tunnel), the first non-loopback interface that has one stands in.
std::optional<QString> primaryHardwareAddress(const std::vector<InterfaceRecord> &records,
                                              const std::optional<QString> &defaultRouteInterface);

} // namespace quillfern::peer
