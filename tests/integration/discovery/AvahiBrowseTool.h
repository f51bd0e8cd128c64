#pragma once

#include <QString>
#include <QStringList>

#include <optional>
#include <ostream>
#include <vector>

namespace quillfern::testing {

// A service as avahi-browse prints it; the resolved fields are empty when it
// ran without resolving.
struct BrowsedService {
    QString instanceName;
    QString hostName;
    QString address;
    int port = 0;
    // The TXT strings in the order printed.
    QStringList txt;

    friend bool operator==(const BrowsedService &, const BrowsedService &) = default;
};

void PrintTo(const BrowsedService &service, std::ostream *out);

// The Quillfern services avahi-daemon knows of, as `avahi-browse --parsable
// --terminate` lists them, on the system bus this process uses. Resolving
// needs the host's address records, and takes longer.
std::vector<BrowsedService> avahiBrowse(bool resolve);

// The one service named `instanceName` among avahiBrowse(resolve).
std::optional<BrowsedService> browsedService(const QString &instanceName, bool resolve);

// Whether avahi-daemon owns its name on the system bus this process uses.
bool avahiDaemonOnSystemBus();

} // namespace quillfern::testing
