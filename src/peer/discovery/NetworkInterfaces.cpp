#include "peer/discovery/NetworkInterfaces.h"

#include <QStringList>
#include <QtDebug>

#include <ifaddrs.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

namespace quillfern::peer {
namespace {

constexpr qsizetype ethernetAddressBytes = 6;

bool hasEthernetAddress(const InterfaceRecord &record)
{
    return record.family == AF_PACKET && record.linkAddress.size() == ethernetAddressBytes;
}

QString formatHardwareAddress(const QByteArray &bytes)
{
    QStringList parts;
    for (const char byte : bytes) {
        parts.append(QStringLiteral("%1").arg(static_cast<unsigned char>(byte), 2, 16, QLatin1Char('0')));
    }
    return parts.join(QLatin1Char(':'));
}

bool isLinkLocal(quint32 ipv4Address)
{
    return (ipv4Address >> 16) == 0xa9fe;
}

QString formatIpv4Address(quint32 address)
{
    return QStringLiteral("%1.%2.%3.%4")
        .arg(address >> 24)
        .arg((address >> 16) & 0xff)
        .arg((address >> 8) & 0xff)
        .arg(address & 0xff);
}

QByteArray linkAddressOf(const sockaddr *address)
{
    const auto *link = reinterpret_cast<const sockaddr_ll *>(address);
    const std::size_t length = std::min<std::size_t>(link->sll_halen, sizeof link->sll_addr);
    return QByteArray(reinterpret_cast<const char *>(link->sll_addr), static_cast<qsizetype>(length));
}

} // namespace

std::vector<InterfaceRecord> systemInterfaces()
{
    ifaddrs *list = nullptr;
    if (getifaddrs(&list) != 0) {
        qWarning("Cannot list the network interfaces: %s", std::strerror(errno));
        return {};
    }
    const std::unique_ptr<ifaddrs, decltype(&freeifaddrs)> owner(list, &freeifaddrs);

    std::vector<InterfaceRecord> records;
    for (const ifaddrs *entry = list; entry != nullptr; entry = entry->ifa_next) {
        // Interfaces without any address (a tunnel that is down) are listed
        // with none.
        if (entry->ifa_addr == nullptr) {
            continue;
        }
        InterfaceRecord record;
        record.name = QString::fromLocal8Bit(entry->ifa_name);
        record.family = entry->ifa_addr->sa_family;
        record.loopback = (entry->ifa_flags & IFF_LOOPBACK) != 0;
        if (record.family == AF_PACKET) {
            record.linkAddress = linkAddressOf(entry->ifa_addr);
        } else if (record.family == AF_INET) {
            record.ipv4Address = ntohl(reinterpret_cast<const sockaddr_in *>(entry->ifa_addr)->sin_addr.s_addr);
        }
        records.push_back(std::move(record));
    }
    return records;
}

std::optional<QString> primaryHardwareAddress(const std::vector<InterfaceRecord> &records,
                                              const std::optional<QString> &defaultRouteInterface)
{
    if (defaultRouteInterface) {
        const auto routed = std::ranges::find_if(records, [&](const InterfaceRecord &record) {
            return record.name == *defaultRouteInterface && !record.loopback && hasEthernetAddress(record);
        });
        if (routed != records.end()) {
            return formatHardwareAddress(routed->linkAddress);
        }
    }
    const auto first = std::ranges::find_if(
        records, [](const InterfaceRecord &record) { return !record.loopback && hasEthernetAddress(record); });
    if (first != records.end()) {
        return formatHardwareAddress(first->linkAddress);
    }
    return std::nullopt;
}

std::optional<QString> primaryIpv4Address(const std::vector<InterfaceRecord> &records,
                                          const std::optional<QString> &defaultRouteInterface)
{
    const auto isUsable = [](const InterfaceRecord &record) { return record.family == AF_INET && !record.loopback; };
    if (defaultRouteInterface) {
        const auto routed = std::ranges::find_if(records, [&](const InterfaceRecord &record) {
            return record.name == *defaultRouteInterface && isUsable(record);
        });
        if (routed != records.end()) {
            return formatIpv4Address(routed->ipv4Address);
        }
    }
    const auto first = std::ranges::find_if(
        records, [&](const InterfaceRecord &record) { return isUsable(record) && !isLinkLocal(record.ipv4Address); });
    if (first != records.end()) {
        return formatIpv4Address(first->ipv4Address);
    }
    return std::nullopt;
}

} // namespace quillfern::peer
