#pragma once

#include "ExitCode.h"
#include "RemoteOptions.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QSslError>
#include <QTimer>
#include <QWebSocket>

#include <memory>

class QSocketNotifier;

namespace quillfern::remote {

// One run of the client: connects, checks the certificate, waits for the
// user's approval, sends, prints replies and leaves as the options say.
class RemoteSession : public QObject {
    Q_OBJECT

public:
    // Sends `messages`, or the lines of standard input when `fromStandardInput`.
    RemoteSession(RemoteOptions options, QList<QByteArray> messages, bool fromStandardInput,
                  QObject *parent = nullptr);
    ~RemoteSession() override;

    void start();

signals:
    // Emitted once; the message has been printed.
    void finished(quillfern::remote::ExitCode code);

private:
    void checkCertificate(const QList<QSslError> &errors);
    void startSending();
    void readStandardInput();
    void sendLine(QByteArrayView line);
    void throttleInput();
    void endInput();
    void leaveWhenDone();
    void printReply(const QByteArray &message);
    void handleError();
    void handleDisconnect();
    void finish(ExitCode code, const QString &message = {});

    const RemoteOptions m_options;
    const QList<QByteArray> m_messages;
    const bool m_fromStandardInput;
    QWebSocket m_webSocket;
    QTimer m_deadline;
    std::unique_ptr<QSocketNotifier> m_input;
    QByteArray m_partialLine;
    bool m_certificateChecked = false;
    bool m_approved = false;
    bool m_inputEnded = false;
    bool m_leaving = false;
    bool m_finished = false;
    int m_replies = 0;
};

} // namespace quillfern::remote
