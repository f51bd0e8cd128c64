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
    // The address of an AF_INET record, in host byte order.
    quint32 ipv4Address = 0;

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

// The IPv4 address a phone on the same network reaches this machine at, in
// dotted form: the one of the interface that carries the default route, else
// the first non-loopback address that is not link-local (169.254/16), which
// no other network routes to.
std::optional<QString> primaryIpv4Address(const std::vector<InterfaceRecord> &records,
                                          const std::optional<QString> &defaultRouteInterface);

} // namespace quillfern::peer
