#include "app/SingleInstance.h"

#include <QLocalSocket>

#include <algorithm>

namespace quillfern::app {

namespace {

constexpr int requestTimeoutMilliseconds = 1000;
const QByteArray activationRequest = QByteArrayLiteral("show");
// Tokens are short printable ASCII; anything else is not one.
constexpr qsizetype longestToken = 512;

bool isToken(const QByteArray &text)
{
    return text.size() <= longestToken
           && std::all_of(text.begin(), text.end(), [](char c) { return c > ' ' && c < 0x7f; });
}

} // namespace

SingleInstance::SingleInstance(const QString &runtimeDirectory, QObject *parent)
    : QObject(parent)
    , m_lock(runtimeDirectory + QStringLiteral("/quillfern.lock"))
    , m_socketPath(runtimeDirectory + QStringLiteral("/quillfern.socket"))
{
    // A lock left by a process that has ended is taken over at once, however
    // recent; only a live holder counts.
    m_lock.setStaleLockTime(0);
    connect(&m_server, &QLocalServer::newConnection, this, &SingleInstance::acceptRequest);
}

bool SingleInstance::claim(const QString &activationToken)
{
    if (!m_lock.tryLock(0)) {
        if (m_lock.error() != QLockFile::LockFailedError) {
            // The lock cannot be made at all (a read-only runtime folder):
            // running twice is better than not running.
            return true;
        }
        QLocalSocket socket;
        socket.connectToServer(m_socketPath);
        if (socket.waitForConnected(requestTimeoutMilliseconds)) {
            const QByteArray token = activationToken.toLatin1();
            socket.write(isToken(token) && !token.isEmpty() ? activationRequest + ' ' + token + '\n'
                                                            : activationRequest + '\n');
            socket.waitForBytesWritten(requestTimeoutMilliseconds);
        }
        return false;
    }
    // A socket file left by an instance that crashed would block listening.
    QLocalServer::removeServer(m_socketPath);
    m_server.setSocketOptions(QLocalServer::UserAccessOption);
    m_server.listen(m_socketPath);
    return true;
}

void SingleInstance::acceptRequest()
{
    while (QLocalSocket *socket = m_server.nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            // The runtime folder is the user's own: whoever writes here is a
            // later start of this application.
            if (!socket->canReadLine() && socket->bytesAvailable() <= longestToken + activationRequest.size() + 1) {
                return;
            }
            const QByteArray line = socket->readLine(longestToken + activationRequest.size() + 2).trimmed();
            socket->disconnectFromServer();
            const QByteArray token =
                line.startsWith(activationRequest + ' ') ? line.mid(activationRequest.size() + 1) : QByteArray();
            emit activationRequested(isToken(token) ? QString::fromLatin1(token) : QString());
        });
    }
}

} // namespace quillfern::app
