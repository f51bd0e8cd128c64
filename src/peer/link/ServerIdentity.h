#pragma once

#include <QSslCertificate>
#include <QSslKey>
#include <QString>

#include <optional>

namespace quillfern::peer {

// The certificate phones pin and the key that proves it is ours.
struct ServerIdentity {
    QSslCertificate certificate;
    QSslKey privateKey;
};

// Reads the identity kept at `path`, or makes a new one there when there is
// none: an ECDSA P-256 key and a self-signed SHA-256 certificate for CN
// "Quillfern", written in PEM to a file that is mode 0600 from the moment it
// exists. A file that someone else owns, that group or others may access,
// or that is not a regular file is refused rather than repaired: the key in
// it may already have been read, and only the user can decide whether to
// trust it (chmod 600) or start over (delete it). nullopt with `error` set
// when the identity can be neither read nor made.
std::optional<ServerIdentity> loadOrCreateServerIdentity(const QString &path, QString *error);

// SHA-256 of the DER certificate as upper-case hex pairs joined by ':'.
QString certificateFingerprint(const QSslCertificate &certificate);

} // namespace quillfern::peer
