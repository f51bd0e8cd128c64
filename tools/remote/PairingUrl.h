#pragma once

#include <QString>

#include <optional>

namespace quillfern::remote {

// What the address in the desktop's code says: where the desktop listens and
// the one-time secret that stands for the user's approval.
struct PairingUrl {
    QString host;
    quint16 port = 0;
    QString secret;
};

// Reads https://HOST:PORT/#pair=SECRET (HOST may be an IPv6 address in
// brackets). nullopt with `error` set when the address is not https, names
// no port, or carries no secret.
std::optional<PairingUrl> parsePairingUrl(const QString &text, QString *error);

} // namespace quillfern::remote
