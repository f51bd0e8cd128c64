#include "RemoteSession.h"

#include "CredentialStore.h"

#include "peer/link/ServerIdentity.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSocketNotifier>
#include <QUrl>
#include <QUrlQuery>

#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace quillfern::remote {

namespace {

// The desktop answers each of these with a confirmation to send back.
const QStringList powerActionsToConfirm = {QStringLiteral("suspend"), QStringLiteral("restart"),
                                           QStringLiteral("powerOff"), QStringLiteral("logOut")};

// Reading stops while this much is queued for the network, so that a long
// input never piles up in memory; it resumes below the low mark.
constexpr qint64 inputHighWater = 4 * 1024 * 1024;
constexpr qint64 inputLowWater = 1024 * 1024;

// How the desktop closes the session of a client whose credential it no
// longer honours. An application's code lies outside the range of Qt's
// CloseCode enumeration, so it is compared as the number it is.
constexpr int noLongerTrustedCloseCode = 4403;

void printToStderr(const QString &text)
{
    std::fprintf(stderr, "quillfern-remote: %s\n", qPrintable(text));
}

// Qt 6.4 reports a refused upgrade only in its error text, as "...status
// code: 403 (Forbidden)."; the tool never loads a translation of it.
std::optional<int> refusalStatus(const QString &errorText)
{
    static const QRegularExpression status(QStringLiteral("status code: (\\d{3})"));
    const auto match = status.match(errorText);
    return match.hasMatch() ? std::optional(match.captured(1).toInt()) : std::nullopt;
}

} // namespace

RemoteSession::RemoteSession(RemoteOptions options, QList<QByteArray> messages, bool fromStandardInput,
                             CredentialStore &credentials, QObject *parent)
    : QObject(parent)
    , m_options(std::move(options))
    , m_messages(std::move(messages))
    , m_fromStandardInput(fromStandardInput)
    , m_credentials(credentials)
{
    m_deadline.setSingleShot(true);
    connect(&m_deadline, &QTimer::timeout, this, [this] {
        finish(ExitCode::timedOut, m_approved ? QStringLiteral("no reply came in time")
                                              : QStringLiteral("the desktop did not let us in in time"));
    });
    connect(&m_probe, &CertificateProbe::learned, this, [this](const QSslCertificate &certificate) {
        openSessionWith(*normalizedPin(peer::certificateFingerprint(certificate)));
    });
    connect(&m_probe, &CertificateProbe::failed, this, &RemoteSession::failConnection);
    connect(&m_webSocket, &QWebSocket::sslErrors, this, &RemoteSession::checkCertificate);
    connect(&m_webSocket, &QWebSocket::connected, this, &RemoteSession::startSending);
    connect(&m_webSocket, &QWebSocket::textMessageReceived, this,
            [this](const QString &message) { handleReply(message.toUtf8()); });
    connect(&m_webSocket, &QWebSocket::binaryMessageReceived, this, &RemoteSession::handleReply);
#if QT_VERSION >= QT_VERSION_CHECK(6, 5, 0)
    connect(&m_webSocket, &QWebSocket::errorOccurred, this, &RemoteSession::handleError);
#else
    // Debian 12's Qt 6.4 has only the signal that shares its name with the getter.
    connect(&m_webSocket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), this,
            &RemoteSession::handleError);
#endif
    connect(&m_webSocket, &QWebSocket::disconnected, this, &RemoteSession::handleDisconnect);
    connect(&m_webSocket, &QWebSocket::bytesWritten, this, &RemoteSession::throttleInput);
}

RemoteSession::~RemoteSession() = default;

void RemoteSession::start()
{
    m_deadline.start(m_options.timeout);
    if (!m_options.pairingSecret.isEmpty()) {
        // A client that has both presents the secret: it is the newer word.
        openSession(Presenting::pairingSecret, m_options.pairingSecret);
        return;
    }
    if (m_options.pin) {
        // The pin already says which certificate the session will accept.
        openSessionWith(*m_options.pin);
        return;
    }
    if (m_credentials.isEmpty()) {
        openSession(Presenting::nothing);
        return;
    }
    m_probe.start(m_options.host, m_options.port);
}

void RemoteSession::openSessionWith(const QByteArray &fingerprint)
{
    const std::optional<QString> credential = m_credentials.credentialFor(fingerprint);
    if (!credential) {
        openSession(Presenting::nothing);
        return;
    }
    m_credentialFingerprint = fingerprint;
    openSession(Presenting::credential, *credential);
}

void RemoteSession::openSession(Presenting presenting, const QString &secret)
{
    m_presenting = presenting;
    QUrl url;
    url.setScheme(QStringLiteral("wss"));
    url.setHost(m_options.host);
    url.setPort(m_options.port);
    url.setPath(QStringLiteral("/session"));
    QUrlQuery query;
    const auto addEncoded = [&query](const QString &key, const QString &value) {
        query.addQueryItem(key, QString::fromLatin1(QUrl::toPercentEncoding(value)));
    };
    addEncoded(QStringLiteral("name"), m_options.name);
    if (presenting == Presenting::pairingSecret)
        addEncoded(QStringLiteral("pair"), secret);
    else if (presenting == Presenting::credential)
        addEncoded(QStringLiteral("credential"), secret);
    url.setQuery(query.query(QUrl::FullyEncoded), QUrl::StrictMode);

    m_webSocket.setSslConfiguration(desktopTlsConfiguration());
    m_webSocket.open(url);
}

void RemoteSession::checkCertificate(const QList<QSslError> &errors)
{
    const std::optional<QSslCertificate> certificate = presentedCertificate(errors);
    if (!certificate) {
        finish(ExitCode::tlsFailed, QStringLiteral("the desktop did not present one self-signed certificate"));
        return;
    }
    const QString fingerprint = peer::certificateFingerprint(*certificate);
    printToStderr(QStringLiteral("desktop certificate SHA-256 %1").arg(fingerprint));
    m_fingerprint = *normalizedPin(fingerprint);
    if (m_options.pin && m_fingerprint != *m_options.pin) {
        finish(ExitCode::tlsFailed, QStringLiteral("the certificate does not match --pin; this may not be the "
                                                   "desktop you paired with"));
        return;
    }
    if (m_presenting == Presenting::credential && m_fingerprint != m_credentialFingerprint) {
        finish(ExitCode::tlsFailed, QStringLiteral("the desktop's certificate changed while connecting; its stored "
                                                   "credential was not sent"));
        return;
    }
    if (!m_options.pin && m_presenting != Presenting::credential) {
        printToStderr(QStringLiteral("not verified: trusting this certificate on first use; pass --pin %1 to "
                                     "require it from now on")
                          .arg(fingerprint));
    }
    m_certificateChecked = true;
    m_webSocket.ignoreSslErrors();
    switch (m_presenting) {
    case Presenting::nothing:
        printToStderr(QStringLiteral("waiting for the user at the desktop to accept \"%1\"").arg(m_options.name));
        break;
    case Presenting::pairingSecret:
        printToStderr(QStringLiteral("joining as \"%1\" with the desktop's pairing code (a code that is no "
                                     "longer good makes the desktop ask its user)")
                          .arg(m_options.name));
        break;
    case Presenting::credential:
        printToStderr(
            QStringLiteral("joining as \"%1\" with the credential this desktop gave earlier").arg(m_options.name));
        break;
    }
}

void RemoteSession::startSending()
{
    if (!m_certificateChecked) {
        finish(ExitCode::tlsFailed, QStringLiteral("the certificate was never checked"));
        return;
    }
    m_approved = true;
    m_deadline.stop();
    printToStderr(QStringLiteral("accepted"));
    if (!m_fromStandardInput) {
        for (const QByteArray &message : m_messages)
            sendMessage(QString::fromUtf8(message));
        endInput();
        return;
    }
    m_input = std::make_unique<QSocketNotifier>(STDIN_FILENO, QSocketNotifier::Read);
    connect(m_input.get(), &QSocketNotifier::activated, this, &RemoteSession::readStandardInput);
}

void RemoteSession::readStandardInput()
{
    char chunk[64 * 1024];
    const ssize_t got = ::read(STDIN_FILENO, chunk, sizeof chunk);
    if (got < 0 && (errno == EINTR || errno == EAGAIN))
        return;
    if (got <= 0) {
        if (got < 0)
            printToStderr(QStringLiteral("cannot read standard input: %1").arg(qt_error_string(errno)));
        m_input.reset();
        sendLine(m_partialLine);
        m_partialLine.clear();
        endInput();
        return;
    }
    m_partialLine.append(chunk, got);
    qsizetype start = 0;
    for (qsizetype end = m_partialLine.indexOf('\n'); end >= 0; end = m_partialLine.indexOf('\n', start)) {
        sendLine(QByteArrayView(m_partialLine).sliced(start, end - start));
        start = end + 1;
    }
    m_partialLine.remove(0, start);
    throttleInput();
}

void RemoteSession::sendLine(QByteArrayView line)
{
    if (line.endsWith('\r'))
        line.chop(1);
    if (!line.trimmed().isEmpty())
        sendMessage(QString::fromUtf8(line));
}

void RemoteSession::sendMessage(const QString &message)
{
    const QJsonObject event = QJsonDocument::fromJson(message.toUtf8()).object();
    const QString type = event.value(QStringLiteral("type")).toString();
    if (powerActionsToConfirm.contains(type) && !event.contains(QStringLiteral("char")))
        m_askedPowerActions.append(type);
    m_webSocket.sendTextMessage(message);
}

void RemoteSession::confirmAskedAction(const QJsonObject &reply)
{
    const QString action = reply.value(QStringLiteral("action")).toString();
    const QJsonValue confirmation = reply.value(QStringLiteral("confirmation"));
    if (reply.value(QStringLiteral("reason")) != QStringLiteral("needsConfirmation") || !confirmation.isString()
        || !m_askedPowerActions.removeOne(action))
        return;
    const QJsonObject confirmed{{QStringLiteral("type"), action}, {QStringLiteral("char"), confirmation}};
    m_webSocket.sendTextMessage(QString::fromUtf8(QJsonDocument(confirmed).toJson(QJsonDocument::Compact)));
}

void RemoteSession::throttleInput()
{
    const qint64 queued = m_webSocket.bytesToWrite();
    if (m_input)
        m_input->setEnabled(m_input->isEnabled() ? queued < inputHighWater : queued < inputLowWater);
    if (m_inputEnded && queued == 0)
        leaveWhenDone();
}

void RemoteSession::endInput()
{
    m_inputEnded = true;
    if (m_options.waitReplies > 0) {
        m_deadline.start(m_options.timeout);
        leaveWhenDone();
    } else if (m_webSocket.bytesToWrite() == 0) {
        leaveWhenDone();
    }
}

void RemoteSession::leaveWhenDone()
{
    if (m_leaving || !m_inputEnded)
        return;
    if (m_options.waitReplies > 0) {
        if (m_replies < m_options.waitReplies)
            return;
        m_leaving = true;
        m_webSocket.close();
        return;
    }
    m_leaving = true;
    QTimer::singleShot(m_options.linger, this, [this] { m_webSocket.close(); });
}

void RemoteSession::handleReply(const QByteArray &message)
{
    const QJsonDocument reply = QJsonDocument::fromJson(message);
    if (!reply.isObject()) {
        printToStderr(QStringLiteral("ignored a reply that is not a JSON object"));
        return;
    }
    // The credential is a secret, kept rather than printed, and no answer to
    // anything this client sent.
    if (reply.object().value(QStringLiteral("action")) == QStringLiteral("deviceCredential")) {
        keepCredential(reply.object().value(QStringLiteral("credential")).toString());
        return;
    }
    confirmAskedAction(reply.object());
    const QByteArray line = reply.toJson(QJsonDocument::Compact) + '\n';
    std::fwrite(line.constData(), 1, static_cast<std::size_t>(line.size()), stdout);
    std::fflush(stdout);
    ++m_replies;
    leaveWhenDone();
}

void RemoteSession::keepCredential(const QString &credential)
{
    if (credential.isEmpty()) {
        printToStderr(QStringLiteral("ignored a credential reply that carries no credential"));
        return;
    }
    m_credentials.remember(m_fingerprint, credential);
    QString error;
    if (!m_credentials.save(&error)) {
        printToStderr(QStringLiteral("this desktop would remember this client, but its credential cannot be kept "
                                     "(%1); the desktop asks again next time")
                          .arg(error));
        return;
    }
    printToStderr(QStringLiteral("this desktop now remembers this client: later runs join without asking "
                                 "(--forget %1 drops the credential)")
                      .arg(QString::fromLatin1(m_fingerprint)));
}

void RemoteSession::dropTrust()
{
    QString message = QStringLiteral("the desktop no longer trusts this client");
    QString error;
    if (!m_credentials.forget(m_fingerprint))
        message += QStringLiteral("; run again to ask the user at the desktop");
    else if (m_credentials.save(&error))
        message += QStringLiteral("; its stored credential was removed, so the next run asks the user at the desktop");
    else
        message += QStringLiteral("; its stored credential could not be removed (%1)").arg(error);
    finish(ExitCode::declined, message);
}

void RemoteSession::handleError()
{
    if (m_finished)
        return;
    if (static_cast<int>(m_webSocket.closeCode()) == noLongerTrustedCloseCode) {
        dropTrust();
        return;
    }
    failConnection(m_webSocket.error(), m_webSocket.errorString());
}

void RemoteSession::failConnection(QAbstractSocket::SocketError error, const QString &text)
{
    if (m_finished)
        return;
    if (const auto status = refusalStatus(text)) {
        switch (*status) {
        case 403:
            finish(ExitCode::declined, QStringLiteral("the user at the desktop declined"));
            return;
        case 503:
            finish(ExitCode::busy, QStringLiteral("the desktop has too many phones waiting; try again later"));
            return;
        case 429:
            finish(ExitCode::busy,
                   QStringLiteral("another phone at this address is already waiting for the desktop; try again later"));
            return;
        case 408:
            finish(ExitCode::timedOut, QStringLiteral("nobody at the desktop answered in time"));
            return;
        default:
            finish(ExitCode::refused, QStringLiteral("the desktop refused the request (HTTP %1)").arg(*status));
            return;
        }
    }
    if (error == QAbstractSocket::SslHandshakeFailedError) {
        finish(ExitCode::tlsFailed, QStringLiteral("TLS failed: %1").arg(text));
        return;
    }
    finish(ExitCode::connectionFailed, QStringLiteral("connection failed: %1").arg(text));
}

void RemoteSession::handleDisconnect()
{
    if (m_finished)
        return;
    if (static_cast<int>(m_webSocket.closeCode()) == noLongerTrustedCloseCode) {
        dropTrust();
        return;
    }
    if (m_leaving) {
        finish(ExitCode::success);
        return;
    }
    if (!m_approved) {
        finish(ExitCode::connectionFailed, QStringLiteral("the desktop closed the connection"));
        return;
    }
    finish(
        ExitCode::connectionFailed,
        QStringLiteral("the desktop closed the connection (code %1%2)")
            .arg(m_webSocket.closeCode())
            .arg(m_webSocket.closeReason().isEmpty() ? QString() : QStringLiteral(": ") + m_webSocket.closeReason()));
}

void RemoteSession::finish(ExitCode code, const QString &message)
{
    if (m_finished)
        return;
    m_finished = true;
    m_deadline.stop();
    m_input.reset();
    m_probe.abort();
    if (!message.isEmpty())
        printToStderr(message);
    if (m_webSocket.state() != QAbstractSocket::UnconnectedState && code != ExitCode::success)
        m_webSocket.abort();
    emit finished(code);
}

} // namespace quillfern::remote
