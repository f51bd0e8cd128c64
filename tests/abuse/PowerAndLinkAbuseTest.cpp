#include "ApprovedClient.h"
#include "EventLoopWait.h"
#include "HandmadeClient.h"
#include "RequireFacility.h"
#include "RunningApp.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <memory>

// The real application with a stand-in logind and session manager on a bus
// of the test's own, and a default browser the test registers, one that
// writes down each address it is asked to open: phones that send what no
// phone's page would, a hostile address or a power action never confirmed.

namespace quillfern::abuse {
namespace {

using namespace std::chrono_literals;

class PowerAndLinkAbuse : public ::testing::Test {
protected:
    void SetUp() override
    {
        QUILLFERN_REQUIRE_FACILITY(e2e::desktopToolsAvailable(),
                                   "needs an X display (DISPLAY) and xdotool for the prompt");
        for (const char *tool : {"dbus-daemon", "xdg-open"}) {
            QUILLFERN_REQUIRE_FACILITY(!QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty(),
                                       std::string(tool) + " is not installed");
        }
        ASSERT_TRUE(m_folder.isValid());
        QObject::connect(&m_logind, &QProcess::readyReadStandardOutput, [this] {
            while (m_logind.canReadLine()) {
                m_calls << QString::fromUtf8(m_logind.readLine().trimmed());
            }
        });
        m_bus.start(QStringLiteral("dbus-daemon"),
                    {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address")});
        ASSERT_TRUE(m_bus.waitForStarted() && waitUntil([this] { return m_bus.canReadLine(); }, 10s));
        const QString address = QString::fromUtf8(m_bus.readLine().trimmed());
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), address);
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), address);
        m_logind.setProcessEnvironment(environment);
        m_logind.start(QStringLiteral(QUILLFERN_LOGIND_STAND_IN_PATH), {});
        ASSERT_TRUE(m_logind.waitForStarted()
                    && waitUntil([this] { return m_calls.contains(QStringLiteral("ready")); }, 10s));
        m_calls.clear();

        registerBrowser();
        for (const char *name : {"DBUS_SYSTEM_BUS_ADDRESS", "DBUS_SESSION_BUS_ADDRESS"}) {
            m_app.setEnvironment(QString::fromLatin1(name), address);
        }
        m_app.setEnvironment(QStringLiteral("XDG_CURRENT_DESKTOP"), QString());
        m_app.setEnvironment(QStringLiteral("DESKTOP_SESSION"), QString());
        ASSERT_TRUE(m_app.start()) << m_app.output().toStdString();
        m_phone = approvedClient(m_app, "Sofa phone");
        ASSERT_TRUE(m_phone);
    }

    void TearDown() override
    {
        m_phone.reset();
        m_app.terminate(10s);
        for (QProcess *process : {&m_logind, &m_bus}) {
            if (process->state() != QProcess::NotRunning) {
                process->terminate();
                process->waitForFinished(5000);
            }
        }
    }

    // The user's default browser for web pages, as mimeapps.list names it.
    void registerBrowser()
    {
        const QString program = m_folder.filePath(QStringLiteral("browser"));
        QFile script(program);
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        script.write(QStringLiteral("#!/bin/sh\nprintf '%s\\n' \"$1\" >> '%1'\n").arg(openedPath()).toUtf8());
        script.close();
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        const QString applications = m_app.dataFolder() + QStringLiteral("/applications");
        ASSERT_TRUE(QDir().mkpath(applications) && QDir().mkpath(m_app.configFolder()));
        QFile entry(applications + QStringLiteral("/quillfern-test-browser.desktop"));
        ASSERT_TRUE(entry.open(QIODevice::WriteOnly));
        entry.write(QStringLiteral("[Desktop Entry]\nType=Application\nName=Test browser\nExec=%1 %u\n"
                                   "MimeType=x-scheme-handler/http;x-scheme-handler/https;\n")
                        .arg(program)
                        .toUtf8());
        QFile defaults(m_app.configFolder() + QStringLiteral("/mimeapps.list"));
        ASSERT_TRUE(defaults.open(QIODevice::WriteOnly));
        defaults.write("[Default Applications]\nx-scheme-handler/http=quillfern-test-browser.desktop\n"
                       "x-scheme-handler/https=quillfern-test-browser.desktop\n");
    }

    QString openedPath() const { return m_folder.filePath(QStringLiteral("opened")); }

    QStringList opened() const
    {
        QFile file(openedPath());
        if (!file.open(QIODevice::ReadOnly)) {
            return {};
        }
        return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

    // Sends `message` and waits for the reply it gets.
    QJsonObject replyTo(const QByteArray &message)
    {
        const qsizetype before = m_phone->textMessagesReceived();
        m_phone->sendText(message);
        if (!waitUntil([&] { return m_phone->textMessagesReceived() > before || m_phone->isClosed(); }, 10s)
            || m_phone->isClosed()) {
            return {};
        }
        return QJsonDocument::fromJson(m_phone->latestTextMessages().back()).object();
    }

    static QByteArray openLink(const QString &address)
    {
        return QJsonDocument(QJsonObject{{"type", "openLink"}, {"char", address}}).toJson(QJsonDocument::Compact);
    }

    QTemporaryDir m_folder;
    QProcess m_bus;
    QProcess m_logind;
    QStringList m_calls;
    e2e::RunningApp m_app;
    std::unique_ptr<HandmadeClient> m_phone;
};

TEST_F(PowerAndLinkAbuse, HostileAddressesAreRefusedAndOpenNothingWhileAWebPageOpensOnce)
{
    const std::pair<QString, const char *> hostile[] = {
        {"file:///etc/passwd", "notWebAddress"},
        {"javascript:alert(document.cookie)", "notWebAddress"},
        {"/etc/passwd", "notWebAddress"},
        {"data:text/html;base64,PHNjcmlwdD5hbGVydCgxKTwvc2NyaXB0Pg==", "notWebAddress"},
        {"smb://attacker.example/share", "notWebAddress"},
        {"--help", "notWebAddress"},
        {"https://bank.example@attacker.example/", "notWebAddress"},
        {"https://example.org/" + QString(3 * 1024, QLatin1Char('a')), "tooLong"},
        {"https://example.org/\nfile:///etc/passwd", "controlCharacter"},
        {QStringLiteral("https://example.org/%1").arg(QChar(0)), "controlCharacter"},
        {QStringLiteral("https://example.org/%1").arg(QChar(0x202e)), "controlCharacter"},
    };
    for (const auto &[address, reason] : hostile) {
        SCOPED_TRACE(address.left(60).toStdString());
        const QJsonObject reply = replyTo(openLink(address));
        EXPECT_EQ(reply.value("action").toString(), "openLink");
        EXPECT_EQ(reply.value("success").toBool(true), false);
        EXPECT_EQ(reply.value("reason").toString(), QString::fromLatin1(reason));
    }
    const QString page = QStringLiteral("https://example.org/watch?v=1&t=2");
    EXPECT_EQ(replyTo(openLink(page)).value("success").toBool(), true);

    ASSERT_TRUE(waitUntil([&] { return !opened().isEmpty(); }, 10s));
    keepRunning(1s);
    EXPECT_EQ(opened(), QStringList{page});
}

TEST_F(PowerAndLinkAbuse, PowerActionsWithoutTheirConfirmationCallNothing)
{
    const QByteArray unconfirmed[] = {
        R"({"type":"powerOff"})",          R"({"type":"powerOff","char":"AAAAAAAAAAAAAAAAAAAAAA"})",
        R"({"type":"restart","char":""})", R"({"type":"suspend","char":null})",
        R"({"type":"logOut","char":"-"})",
    };
    for (const QByteArray &message : unconfirmed) {
        SCOPED_TRACE(message.toStdString());
        const QJsonObject reply = replyTo(message);
        EXPECT_EQ(reply.value("success").toBool(true), false);
        EXPECT_TRUE(reply.value("reason") == "needsConfirmation" || reply.value("reason") == "unconfirmed")
            << reply.value("reason").toString().toStdString();
    }
    // Confirmations that were answered, but to another action, or twice.
    const QString forSuspend = replyTo(R"({"type":"suspend"})").value("confirmation").toString();
    ASSERT_FALSE(forSuspend.isEmpty());
    EXPECT_EQ(
        replyTo(QJsonDocument(QJsonObject{{"type", "powerOff"}, {"char", forSuspend}}).toJson(QJsonDocument::Compact))
            .value("reason"),
        "unconfirmed");
    keepRunning(1s);
    EXPECT_EQ(m_calls, QStringList());

    // The one way that works, once.
    const QString forPowerOff = replyTo(R"({"type":"powerOff"})").value("confirmation").toString();
    const QByteArray confirmed =
        QJsonDocument(QJsonObject{{"type", "powerOff"}, {"char", forPowerOff}}).toJson(QJsonDocument::Compact);
    EXPECT_EQ(replyTo(confirmed).value("success").toBool(), true);
    EXPECT_EQ(replyTo(confirmed).value("reason"), "unconfirmed");
    EXPECT_EQ(m_calls, QStringList({"CanPowerOff", "PowerOff true"}));
}

} // namespace
} // namespace quillfern::abuse
