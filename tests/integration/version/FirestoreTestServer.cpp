/*
 * Serves scripted HTTP answers on a local address and builds the bytes they consist of. Each
 * accepted connection gathers its request head; once the blank line is in, the method and target
 * are recorded and the answer is written, whatever was asked. The builders nest: field members go
 * into a Firestore document, which becomes the body of an HTTP answer.
 */
#include "FirestoreTestServer.h"

#include <QTcpSocket>

#include <gtest/gtest.h>

namespace quillfern::version::testing {

FirestoreTestServer::FirestoreTestServer(Answer answer, const QHostAddress &address)
    : m_answer(std::move(answer))
{
    connect(&m_server, &QTcpServer::newConnection, this, &FirestoreTestServer::accept);
    // Without a port the system picks a free one, which endpoint() reads back.
    EXPECT_TRUE(m_server.listen(address)) << m_server.errorString().toStdString();
}

QUrl FirestoreTestServer::endpoint() const
{
    QUrl url;
    url.setScheme(QStringLiteral("http"));
    url.setHost(m_server.serverAddress().toString());
    url.setPort(m_server.serverPort());
    return url;
}

void FirestoreTestServer::accept()
{
    while (QTcpSocket *socket = m_server.nextPendingConnection()) {
        ++m_connections;
        socket->setParent(this);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket, head = QByteArray()]() mutable {
            // One answer per connection: bytes after the head are ignored. The mutable capture
            // keeps `head` between calls, so a head split over several reads still adds up.
            if (head.contains("\r\n\r\n")) {
                return;
            }
            head += socket->readAll();
            if (!head.contains("\r\n\r\n")) {
                return;
            }
            const QList<QByteArray> requestLine = head.left(head.indexOf("\r\n")).split(' ');
            m_methods.append(requestLine.value(0));
            m_targets.append(requestLine.value(1));
            socket->write(m_answer.bytes);
            if (!m_answer.hold) {
                // Closes only once the pending bytes are written, so large answers go out whole.
                socket->disconnectFromHost();
            }
        });
    }
}

QByteArray httpAnswer(int status, const QByteArray &body, const QByteArray &extraHeaders)
{
    return "HTTP/1.1 " + QByteArray::number(status) + " Scripted\r\nContent-Type: application/json; charset=UTF-8\r\n"
           + "Content-Length: " + QByteArray::number(body.size()) + "\r\n" + extraHeaders + "\r\n" + body;
}

QByteArray firestoreDocument(const QByteArray &fields)
{
    return R"({"name":"projects/quillfern-test/databases/(default)/documents/app_config/versions","fields":{)" + fields
           + R"(},"createTime":"2024-05-01T10:00:00.000000Z","updateTime":"2024-05-02T10:00:00.000000Z"})";
}

QByteArray stringField(const char *name, const char *value)
{
    return QByteArray("\"") + name + R"(":{"stringValue":")" + value + "\"}";
}

} // namespace quillfern::version::testing
