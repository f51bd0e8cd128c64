#include "CertificateProbe.h"

namespace quillfern::remote {

std::optional<QSslCertificate> presentedCertificate(const QList<QSslError> &errors)
{
    QList<QSslCertificate> certificates;
    for (const QSslError &error : errors) {
        if (!error.certificate().isNull() && !certificates.contains(error.certificate()))
            certificates.append(error.certificate());
    }
    return certificates.size() == 1 ? std::optional(certificates.first()) : std::nullopt;
}

QSslConfiguration desktopTlsConfiguration()
{
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setProtocol(QSsl::TlsV1_2OrLater);
    tls.setCaCertificates({});
    return tls;
}

CertificateProbe::CertificateProbe(QObject *parent)
    : QObject(parent)
{
    connect(&m_socket, &QSslSocket::sslErrors, this, [this](const QList<QSslError> &errors) {
        m_certificate = presentedCertificate(errors);
        if (!m_certificate) {
            m_done = true;
            m_socket.abort();
            emit failed(QAbstractSocket::SslHandshakeFailedError,
                        QStringLiteral("the desktop did not present one self-signed certificate"));
            return;
        }
        m_socket.ignoreSslErrors();
    });
    // Finishing the handshake, rather than dropping it halfway, leaves the
    // desktop a connection that simply closed instead of a failed handshake.
    connect(&m_socket, &QSslSocket::encrypted, this, [this] {
        m_done = true;
        m_socket.disconnectFromHost();
        if (m_certificate)
            emit learned(*m_certificate);
        else
            emit failed(QAbstractSocket::SslHandshakeFailedError,
                        QStringLiteral("the desktop's certificate was never checked"));
    });
    connect(&m_socket, &QSslSocket::errorOccurred, this, [this](QAbstractSocket::SocketError error) {
        if (m_done)
            return;
        m_done = true;
        emit failed(error, m_socket.errorString());
    });
}

void CertificateProbe::start(const QString &host, quint16 port)
{
    m_socket.setSslConfiguration(desktopTlsConfiguration());
    m_socket.connectToHostEncrypted(host, port);
}

void CertificateProbe::abort()
{
    m_done = true;
    m_socket.abort();
}

} // namespace quillfern::remote
