#pragma once

#include <QList>
#include <QObject>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslError>
#include <QSslSocket>

#include <optional>

namespace quillfern::remote {

// The one self-signed certificate a desktop presents, out of the errors a
// handshake with no trusted authority raises; nullopt when there is not
// exactly one.
std::optional<QSslCertificate> presentedCertificate(const QList<QSslError> &errors);

// TLS as the client speaks it to a desktop: no authority is trusted at all,
// so every certificate raises sslErrors, which is where the pin, a stored
// credential's certificate, or trust on first use decides.
QSslConfiguration desktopTlsConfiguration();

// Learns which certificate the desktop at an address presents, over a TLS
// connection that sends nothing and closes once the handshake is done.
// A WebSocket request is written before its certificate can be looked at,
// and which credential goes into that request depends on the certificate.
class CertificateProbe : public QObject {
    Q_OBJECT

public:
    explicit CertificateProbe(QObject *parent = nullptr);

    void start(const QString &host, quint16 port);
    void abort();

signals:
    // Exactly one of these, once.
    void learned(const QSslCertificate &certificate);
    void failed(QAbstractSocket::SocketError error, const QString &text);

private:
    QSslSocket m_socket;
    std::optional<QSslCertificate> m_certificate;
    bool m_done = false;
};

} // namespace quillfern::remote
