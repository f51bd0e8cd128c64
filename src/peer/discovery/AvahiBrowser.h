#pragma once

#include <QMap>
#include <QString>

#include <chrono>
#include <vector>

namespace quillfern::peer {

// A desktop found on the local network, with what connecting to it takes.
struct DiscoveredService {
    QString instanceName;
    QString hostName;
    // Numeric; an IPv6 link-local address carries its interface
    // ("fe80::1%eth0"), without which it cannot be reached.
    QString address;
    quint16 port = 0;
    // TXT entries by key; an entry without "=" has an empty value.
    QMap<QString, QString> txt;

    friend bool operator==(const DiscoveredService &, const DiscoveredService &) = default;
};

// Lists the desktops on the local network through avahi-daemon, for the
// command line, which has no event loop to wait in.
class AvahiBrowser {
public:
    // Blocks until avahi-daemon has reported the desktops it knows of and each
    // is resolved, or until `timeout` has passed, and returns those found by
    // then, sorted by name: one entry for each address a desktop was found at.
    // `*error` is empty, or says why the list is incomplete.
    static std::vector<DiscoveredService> browse(std::chrono::milliseconds timeout, QString *error);
};

} // namespace quillfern::peer
