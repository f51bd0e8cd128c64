/*
 * Tests what the application does when a versions document says that a phone or the application
 * itself is too old. A local Python web server hands out the document as a plain file, and a
 * configuration file points the application there. startApp() ties this together in a fixed order:
 * the server comes first because its port goes into the configuration, which the application is
 * given through its environment. The tests then look at the replies a phone receives, or at the
 * alert and the exit code.
 */
#include "RequireFacility.h"
#include "RunningApp.h"
#include "WaitUntil.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

namespace quillfern::e2e {
namespace {

using namespace std::chrono_literals;

const QString pythonPath = QStringLiteral("/usr/bin/python3");

// Serves a Firestore-shaped versions document over HTTP from a process of
// its own, so that the test can block on the application meanwhile.
class VersionsServer {
public:
    ~VersionsServer()
    {
        // The server has nothing to save, so it is killed at once. It is gone before the temporary
        // folder it serves is removed.
        m_process.kill();
        m_process.waitForFinished();
    }

    static bool available() { return QFile::exists(pythonPath); }

    // `fields` maps field names to their string values.
    bool start(const std::map<QString, QString> &fields)
    {
        // The folders repeat the path of the request, so a plain file server can answer it without
        // knowing anything about Firestore.
        const QString folder =
            m_root.filePath(QStringLiteral("v1/projects/e2e-project/databases/(default)/documents/app_config"));
        QJsonObject typed;
        for (const auto &[name, value] : fields) {
            // Firestore wraps each value in its type, so "2.0" is written as {"stringValue":
            // "2.0"}.
            typed.insert(name, QJsonObject{{"stringValue", value}});
        }
        const QJsonObject document{{"name", "projects/e2e-project/databases/(default)/documents/app_config/versions"},
                                   {"fields", typed}};
        QFile file(folder + QStringLiteral("/versions"));
        // The folder has to exist before the file can be opened, so the order of these two
        // conditions matters.
        if (!QDir().mkpath(folder) || !file.open(QIODevice::WriteOnly)) {
            return false;
        }
        file.write(QJsonDocument(document).toJson());
        file.close();

        QTcpServer probe;
        if (!probe.listen(QHostAddress::LocalHost, 0)) {
            return false;
        }
        m_port = probe.serverPort();
        // Gives up the port that the system chose, so that the Python server can bind it.
        probe.close();
        m_process.start(pythonPath, {"-m", "http.server", QString::number(m_port), "--bind", "127.0.0.1", "--directory",
                                     m_root.path()});
        // Python needs a moment before it listens. Without this wait the application could ask for
        // the document too early and be refused.
        return quillfern::testing::waitUntil(
            [&] {
                QTcpSocket socket;
                socket.connectToHost(QHostAddress::LocalHost, m_port);
                return socket.waitForConnected(100);
            },
            std::chrono::seconds(15));
    }

    // A cloud configuration that points the application at this server.
    QString writeConfiguration()
    {
        const QString path = m_root.filePath(QStringLiteral("cloud.json"));
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(QJsonDocument(QJsonObject{{"projectId", "e2e-project"},
                                             {"apiKey", "e2e-key"},
                                             {"endpoint", QStringLiteral("http://127.0.0.1:%1").arg(m_port)}})
                       .toJson());
        return path;
    }

private:
    QTemporaryDir m_root;
    QProcess m_process;
    quint16 m_port = 0;
};

class VersionEndToEndTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QUILLFERN_REQUIRE_FACILITY(desktopToolsAvailable(), "needs an X display (DISPLAY) and xdotool");
        QUILLFERN_REQUIRE_FACILITY(VersionsServer::available(), "needs /usr/bin/python3 to serve the document");
    }

    void startApp(const std::map<QString, QString> &fields)
    {
        ASSERT_TRUE(server.start(fields));
        app.setEnvironment(QStringLiteral("QUILLFERN_CLOUD_CONFIGURATION"), server.writeConfiguration());
        ASSERT_TRUE(app.start()) << app.output().toStdString();
    }

    // Declared before the application and therefore destroyed after it, so the server is there for
    // as long as the application runs.
    VersionsServer server;
    RunningApp app;
};

TEST_F(VersionEndToEndTest, TooOldPhoneIsToldToUpdateAndARecentOneHearsNothing)
{
    startApp({{"mac_min_version", "0.0.1"},
              {"ios_min_version", "2.0"},
              {"ios_store_url", "https://apps.example/quillfern"}});
    QProcess phone;
    phone.start(QStringLiteral(QUILLFERN_REMOTE_PATH),
                {"--host", "127.0.0.1", "--port", QString::number(app.port()), "--name", "old phone", "--timeout", "30",
                 "--linger", "3", R"({"type":"appVersion","char":"2.0"})", R"({"type":"appVersion","char":"1.9.9"})"});
    ASSERT_TRUE(phone.waitForStarted());
    ASSERT_TRUE(app.pressOnPrompt(QStringLiteral("alt+a"), 20s)) << app.output().toStdString();
    ASSERT_TRUE(phone.waitForFinished(30000));

    EXPECT_EQ(phone.exitCode(), 0) << phone.readAllStandardError().toStdString();
    const QList<QByteArray> replies = phone.readAllStandardOutput().trimmed().split('\n');
    // Empty output also splits into one piece, so it is the comparison below that proves a reply
    // came. Comparing parsed objects leaves the order of the keys open.
    ASSERT_EQ(replies.size(), 1);
    EXPECT_EQ(QJsonDocument::fromJson(replies.first()).object(),
              QJsonDocument::fromJson(
                  R"({"action":"forceUpdate","success":false,"storeURL":"https://apps.example/quillfern"})")
                  .object());
}

TEST_F(VersionEndToEndTest, TooOldBuildShowsTheAlertAndEndsWhenTheUserQuits)
{
    // A minimum of 99.0 puts this build below it, where the other test uses 0.0.1 to keep the
    // alert away.
    startApp({{"mac_min_version", "99.0"}, {"mac_store_url", "https://apps.example/desktop"}});
    // Escape presses the alert's quit button.
    ASSERT_TRUE(app.pressOnPrompt(QStringLiteral("Escape"), 20s)) << app.output().toStdString();
    // Nothing is not equal to 0, so an application that is still running after 10 seconds or has
    // crashed fails here too.
    EXPECT_EQ(app.waitForExit(10s), 0) << app.output().toStdString();
}

} // namespace
} // namespace quillfern::e2e
