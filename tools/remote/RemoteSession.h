#pragma once

#include "CertificateProbe.h"
#include "ExitCode.h"
#include "RemoteOptions.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QSslError>
#include <QStringList>
#include <QTimer>
#include <QWebSocket>

#include <memory>

class QSocketNotifier;

namespace quillfern::remote {

class CredentialStore;

// One run of the client: connects, checks the certificate, presents the
// pairing secret or the credential stored for that certificate (or waits for
// the user's approval), sends, prints replies and leaves as the options say.
class RemoteSession : public QObject {
    Q_OBJECT

public:
    // Sends `messages`, or the lines of standard input when `fromStandardInput`.
    // Credentials the desktop gives are kept in `credentials`, which must
    // outlive the session.
    RemoteSession(RemoteOptions options, QList<QByteArray> messages, bool fromStandardInput,
                  CredentialStore &credentials, QObject *parent = nullptr);
    ~RemoteSession() override;

    void start();

signals:
    // Emitted once; the message has been printed.
    void finished(quillfern::remote::ExitCode code);

private:
    // What the upgrade request carries besides the name.
    enum class Presenting { nothing, pairingSecret, credential };

    // Presents the credential stored for the certificate `fingerprint`, if any.
    void openSessionWith(const QByteArray &fingerprint);
    void openSession(Presenting presenting, const QString &secret = {});
    void checkCertificate(const QList<QSslError> &errors);
    void startSending();
    void readStandardInput();
    void sendLine(QByteArrayView line);
    // Sends one message as it is, noting a power action asked for.
    void sendMessage(const QString &message);
    void confirmAskedAction(const QJsonObject &reply);
    void throttleInput();
    void endInput();
    void leaveWhenDone();
    void handleReply(const QByteArray &message);
    void keepCredential(const QString &credential);
    void dropTrust();
    void failConnection(QAbstractSocket::SocketError error, const QString &text);
    void handleError();
    void handleDisconnect();
    void finish(ExitCode code, const QString &message = {});

    const RemoteOptions m_options;
    const QList<QByteArray> m_messages;
    const bool m_fromStandardInput;
    CredentialStore &m_credentials;
    CertificateProbe m_probe;
    QWebSocket m_webSocket;
    Presenting m_presenting = Presenting::nothing;
    // The certificate a presented credential belongs to; no other may see it.
    QByteArray m_credentialFingerprint;
    // The certificate of this session, as normalizedPin() writes it.
    QByteArray m_fingerprint;
    QTimer m_deadline;
    std::unique_ptr<QSocketNotifier> m_input;
    QByteArray m_partialLine;
    // Power actions this run asked for and the desktop has not asked it to
    // confirm yet: the command line is the user's word, so their
    // confirmation goes back at once; another phone's never does.
    QStringList m_askedPowerActions;
    bool m_certificateChecked = false;
    bool m_approved = false;
    bool m_inputEnded = false;
    bool m_leaving = false;
    bool m_finished = false;
    int m_replies = 0;
};

} // namespace quillfern::remote
