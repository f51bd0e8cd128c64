#pragma once

#include <QString>
#include <QtGlobal>

namespace quillfern::abuse {

// How a TLS handshake went for a client that offers exactly one version.
struct HandshakeResult {
    // The client sent its hello: a client library that refuses an old
    // version on its own never asks the desktop anything.
    bool helloSent = false;
    bool established = false;
    // OpenSSL's account of how it failed.
    QString failure;
};

// Offers only `tlsVersion` (TLS1_VERSION, TLS1_1_VERSION, ...) to the
// desktop on loopback, with the client's own security level lowered so
// that OpenSSL agrees to speak the old versions at all.
HandshakeResult tryHandshake(quint16 port, int tlsVersion);

} // namespace quillfern::abuse
