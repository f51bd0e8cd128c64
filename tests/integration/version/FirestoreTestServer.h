#pragma once

#include "WaitUntil.h"

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QTcpServer>
#include <QUrl>

#include <chrono>
#include <functional>

namespace quillfern::version::testing {

using quillfern::testing::waitUntil;

// An HTTP server on the loopback interface that gives every request the same
// scripted answer and records the request heads it received.
class FirestoreTestServer : public QObject {
public:
    struct Answer {
        // Written as it stands once the request head is in.
        QByteArray bytes;
        // Keeps the connection open after the bytes instead of closing it.
        bool hold = false;
    };

    explicit FirestoreTestServer(Answer answer, const QHostAddress &address = QHostAddress(QHostAddress::LocalHost));

    QUrl endpoint() const;
    // The request target ("/path?query") of each request, in order.
    const QList<QByteArray> &targets() const { return m_targets; }
    const QList<QByteArray> &methods() const { return m_methods; }
    int connections() const { return m_connections; }

private:
    void accept();

    const Answer m_answer;
    QTcpServer m_server;
    QList<QByteArray> m_targets;
    QList<QByteArray> m_methods;
    int m_connections = 0;
};

// A complete HTTP/1.1 answer with a Content-Length.
QByteArray httpAnswer(int status, const QByteArray &body, const QByteArray &extraHeaders = {});

// The body Firestore sends for app_config/versions with the given "fields"
// members.
QByteArray firestoreDocument(const QByteArray &fields);

// A {"stringValue": ...} field member.
QByteArray stringField(const char *name, const char *value);

} // namespace quillfern::version::testing
