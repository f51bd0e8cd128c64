#include "LinkTestSupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTemporaryDir>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace quillfern::peer::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::SizeIs;

// One complete HTTP answer as it came off the wire.
struct HttpAnswer {
    // Stays 0 when no complete head came, which matches none of the expected statuses.
    int status = 0;
    // A list and not a map, so that a field sent twice stays visible.
    QList<std::pair<QByteArray, QByteArray>> fields;
    QByteArray body;
    bool closedByServer = false;

    // Field names are compared without regard to case, as HTTP has it.
    QList<QByteArray> values(QByteArrayView name) const
    {
        QList<QByteArray> found;
        for (const auto &[fieldName, value] : fields) {
            if (fieldName.compare(name, Qt::CaseInsensitive) == 0)
                found << value;
        }
        return found;
    }
    // For a field that must occur exactly once. A missing or doubled one gives "<0 fields>" or "<2
    // fields>", which equals no expected value and tells the reason in the failure.
    QByteArray value(QByteArrayView name) const
    {
        const QList<QByteArray> found = values(name);
        return found.size() == 1 ? found.first() : QByteArray("<" + QByteArray::number(found.size()) + " fields>");
    }
};

// Sends `request` over TLS, as a browser that accepted the self-signed
// certificate would, and reads until the server closes. The client's hello
// may wait `quietFirst` after the connection is made, as on a slow network.
HttpAnswer fetch(quint16 port, const QByteArray &request, std::chrono::milliseconds quietFirst = {})
{
    QSslSocket socket;
    QSslConfiguration tls = socket.sslConfiguration();
    tls.setPeerVerifyMode(QSslSocket::VerifyNone);
    socket.setSslConfiguration(tls);
    if (quietFirst.count() > 0) {
        socket.connectToHost(QStringLiteral("127.0.0.1"), port);
        EXPECT_TRUE(waitUntil([&] { return socket.state() == QAbstractSocket::ConnectedState; }));
        QElapsedTimer quiet;
        quiet.start();
        waitUntil([&] { return quiet.hasExpired(quietFirst.count()); });
        socket.startClientEncryption();
    } else {
        socket.connectToHostEncrypted(QStringLiteral("127.0.0.1"), port);
    }
    EXPECT_TRUE(waitUntil([&] { return socket.isEncrypted(); })) << socket.errorString().toStdString();
    socket.write(request);
    QByteArray received;
    HttpAnswer answer;
    answer.closedByServer = waitUntil([&] {
        received += socket.readAll();
        return socket.state() == QAbstractSocket::UnconnectedState;
    });
    received += socket.readAll();

    const qsizetype headEnd = received.indexOf("\r\n\r\n");
    if (headEnd < 0)
        return answer;
    const QList<QByteArray> lines = received.first(headEnd).split('\n');
    answer.status = lines.first().split(' ').value(1).toInt();
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        const qsizetype colon = line.indexOf(':');
        answer.fields.append({line.first(colon), line.sliced(colon + 1).trimmed()});
    }
    answer.body = received.sliced(headEnd + 4);
    return answer;
}

// The target goes out exactly as given. A URL class might tidy "/../secret" before the server ever
// saw it.
QByteArray get(const QByteArray &target)
{
    return "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nAccept: */*\r\nConnection: keep-alive\r\n\r\n";
}

QByteArray sourceFile(const QString &path)
{
    // The macro has to be a string literal, as it is joined to the slash at compile time.
    QFile file(QStringLiteral(QUILLFERN_SOURCE_DIR "/") + path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    return file.readAll();
}

class WebPageTest : public LinkFixture {
protected:
    void SetUp() override { startLink(); }

    HttpAnswer fetch(const QByteArray &request, std::chrono::milliseconds quietFirst = {})
    {
        return testing::fetch(server->port(), request, quietFirst);
    }
};

struct AssetCase {
    QByteArray target;
    QByteArray contentType;
    QString source;
};

TEST_F(WebPageTest, ServesThePageAndItsFilesSelfContainedAndUnframable)
{
    const AssetCase cases[] = {
        {"/", "text/html; charset=utf-8", "resources/web/index.html"},
        {"/remote.js", "text/javascript; charset=utf-8", "resources/web/remote.js"},
        {"/remote.css", "text/css; charset=utf-8", "resources/web/remote.css"},
        {"/icon.svg", "image/svg+xml; charset=utf-8", "resources/desktop/quillfern.svg"},
        {"/l10n.js", "text/javascript; charset=utf-8", "resources/web/l10n.js"},
        {"/l10n/ja.json", "application/json", "resources/web/l10n/ja.json"},
        {"/motion.js", "text/javascript; charset=utf-8", "resources/web/motion.js"},
        {"/settings.js", "text/javascript; charset=utf-8", "resources/web/settings.js"},
        {"/buttons.js", "text/javascript; charset=utf-8", "resources/web/buttons.js"},
        {"/wakelock.js", "text/javascript; charset=utf-8", "resources/web/wakelock.js"},
        {"/computer.js", "text/javascript; charset=utf-8", "resources/web/computer.js"},
        {"/nowplaying.js", "text/javascript; charset=utf-8", "resources/web/nowplaying.js"},
        {"/modifiers.js", "text/javascript; charset=utf-8", "resources/web/modifiers.js"},
        {"/presenter.js", "text/javascript; charset=utf-8", "resources/web/presenter.js"},
        {"/typing.js", "text/javascript; charset=utf-8", "resources/web/typing.js"},
        {"/switcher.js", "text/javascript; charset=utf-8", "resources/web/switcher.js"},
        {"/levels.js", "text/javascript; charset=utf-8", "resources/web/levels.js"},
        {"/state.js", "text/javascript; charset=utf-8", "resources/web/state.js"},
        {"/coalescer.js", "text/javascript; charset=utf-8", "resources/web/coalescer.js"},
        {"/storage.js", "text/javascript; charset=utf-8", "resources/web/storage.js"},
        {"/keys.js", "text/javascript; charset=utf-8", "resources/web/keys.js"},
        {"/gestures.js", "text/javascript; charset=utf-8", "resources/web/gestures.js"},
        {"/touchpad.js", "text/javascript; charset=utf-8", "resources/web/touchpad.js"},
        {"/drag.js", "text/javascript; charset=utf-8", "resources/web/drag.js"},
        {"/tiles.js", "text/javascript; charset=utf-8", "resources/web/tiles.js"},
        {"/manifest.webmanifest", "application/manifest+json; charset=utf-8", "resources/web/manifest.webmanifest"},
        {"/icon-192.png", "image/png", "resources/web/icon-192.png"},
        {"/icon-512.png", "image/png", "resources/web/icon-512.png"},
        {"/remote.js?v=0.1.0", "text/javascript; charset=utf-8", "resources/web/remote.js"},
    };
    for (const AssetCase &c : cases) {
        SCOPED_TRACE(c.target.toStdString());
        const HttpAnswer answer = fetch(get(c.target));

        EXPECT_EQ(answer.status, 200);
        EXPECT_EQ(answer.body, sourceFile(c.source));
        EXPECT_EQ(answer.value("Content-Type"), c.contentType);
        EXPECT_EQ(answer.value("Content-Length"), QByteArray::number(answer.body.size()));
        EXPECT_EQ(answer.value("X-Content-Type-Options"), "nosniff");
        EXPECT_EQ(answer.value("Content-Security-Policy"),
                  "default-src 'self'; connect-src 'self' wss:; img-src 'self' data:; frame-ancestors 'none'");
        EXPECT_EQ(answer.value("X-Frame-Options"), "DENY");
        EXPECT_EQ(answer.value("Referrer-Policy"), "no-referrer");
        EXPECT_EQ(answer.value("Cache-Control"), "no-store");
        EXPECT_EQ(answer.value("Connection"), "close");
        // A keep-alive request is still answered once and closed.
        EXPECT_TRUE(answer.closedByServer);
    }
    EXPECT_THAT(prompt.asked, IsEmpty());
}

TEST_F(WebPageTest, UnknownPathsAndTraversalsAreNotFoundAndReadNoFile)
{
    // Files a path-joining server would find from here.
    QTemporaryDir planted;
    ASSERT_TRUE(planted.isValid());
    for (const char *name : {"index.html", "secret", "etc/passwd", "web/index.html"}) {
        ASSERT_TRUE(QDir(planted.path()).mkpath(QFileInfo(QString::fromLatin1(name)).path()));
        QFile file(planted.filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("planted");
    }
    const QString previous = QDir::currentPath();
    // A server that opened relative paths would now find the planted files. The working folder
    // belongs to the whole process, so it is put back at the end.
    ASSERT_TRUE(QDir::setCurrent(planted.path()));

    // The same escapes in plain form, percent-encoded (%2e is a dot, %2f a slash), with
    // backslashes and with an encoded NUL. "/index.html" is unknown too, because the page is
    // served only as "/".
    for (const QByteArray &target :
         {QByteArray("/secret"), QByteArray("/index.html"), QByteArray("/web/index.html"), QByteArray("/../secret"),
          QByteArray("/./secret"), QByteArray("/%2e%2e/secret"), QByteArray("/..%2fsecret"),
          QByteArray("/%2e%2e%2f%2e%2e%2fetc%2fpasswd"), QByteArray("//etc/passwd"), QByteArray("/etc/passwd"),
          QByteArray("/..\\..\\etc\\passwd"), QByteArray("/index.html%00"), QByteArray("/remote.js%00.html"),
          QByteArray("/cloud/configuration.json"), QByteArray("/favicon.ico")}) {
        const HttpAnswer answer = fetch(get(target));
        EXPECT_EQ(answer.status, 404) << target.toStdString();
        EXPECT_TRUE(answer.body.isEmpty()) << target.toStdString();
        EXPECT_EQ(answer.value("Content-Length"), "0") << target.toStdString();
    }
    // Still in the planted folder: the page must come from the application and not from the
    // index.html lying there.
    EXPECT_EQ(fetch(get("/")).body, sourceFile(QStringLiteral("resources/web/index.html")));
    ASSERT_TRUE(QDir::setCurrent(previous));
}

// The handshake waits for the client's first bytes; a client that sends
// them a while after connecting is served all the same.
TEST_F(WebPageTest, ABrowserWhoseHelloComesLateIsServed)
{
    using namespace std::chrono_literals;
    const HttpAnswer answer = fetch(get("/"), 1s);
    EXPECT_EQ(answer.status, 200);
    EXPECT_EQ(answer.body, sourceFile(QStringLiteral("resources/web/index.html")));
}

TEST_F(WebPageTest, MethodsOtherThanGetAreNotAllowed)
{
    for (const char *method : {"POST", "PUT", "HEAD", "DELETE", "OPTIONS", "PATCH"}) {
        // The session path is held to the same rule as the page.
        for (const char *target : {"/", "/session?name=x"}) {
            const QByteArray request =
                QByteArray(method) + ' ' + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 0\r\n\r\n";
            const HttpAnswer answer = fetch(request);
            EXPECT_EQ(answer.status, 405) << method << ' ' << target;
            EXPECT_EQ(answer.value("Allow"), "GET") << method << ' ' << target;
            EXPECT_TRUE(answer.body.isEmpty()) << method << ' ' << target;
        }
    }
    EXPECT_THAT(prompt.asked, IsEmpty());
}

TEST_F(WebPageTest, SessionPathStillTakesOnlyTheUpgrade)
{
    // A plain GET is told it is malformed before anyone is asked about "Browser".
    EXPECT_EQ(fetch(get("/session?name=Browser")).status, 400);
    EXPECT_THAT(prompt.asked, IsEmpty());

    // What needs the Python client comes last, so that the plain HTTP check above has run by then.
    REQUIRE_PYTHON_CLIENT();
    EXPECT_THAT(runClient(wsClientScript(), {"--name", "After the page"}), ElementsAre("open", "closed 1000"));
    ASSERT_THAT(prompt.asked, SizeIs(1));
    EXPECT_EQ(prompt.asked[0].displayName, QStringLiteral("After the page"));
}

TEST_F(WebPageTest, UpgradeFromAnotherSitesPageIsRefusedWithoutAsking)
{
    // A complete WebSocket handshake in which only the Origin names another host, so the 403 must
    // be owed to that.
    const QByteArray upgrade = "GET /session?name=Evil HTTP/1.1\r\n"
                               "Host: 127.0.0.1:"
                               + QByteArray::number(server->port())
                               + "\r\n"
                                 "Upgrade: websocket\r\nConnection: Upgrade\r\n"
                                 "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n"
                                 "Origin: https://evil.example\r\n\r\n";

    EXPECT_EQ(fetch(upgrade).status, 403);
    EXPECT_THAT(prompt.asked, IsEmpty());
}

} // namespace
} // namespace quillfern::peer::testing
