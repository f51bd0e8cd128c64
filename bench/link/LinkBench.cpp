#include "peer/InvitationPrompt.h"
#include "peer/link/LinkServer.h"

#include <QCoreApplication>
#include <QSslConfiguration>
#include <QTemporaryDir>
#include <QThread>
#include <QWebSocket>

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <memory>

namespace {

using namespace quillfern::peer;

class AcceptEveryone : public InvitationPrompt, public PhoneAdmission {
public:
    void ask(const PeerId &, std::function<void(PromptAnswer)> answer) override { answer(PromptAnswer::allowOnce); }
    void withdraw(quint64) override {}
    Admission judge(const PeerId &, const PresentedSecrets &) override { return {}; }
    Admission remember(const PeerId &) override { return {Admission::Verdict::admit, {}, {}, {}}; }
};

// A link in this process and one phone connected to it over TLS from a
// thread of its own, as a real phone sends while the GUI thread handles.
class LinkUnderTest {
public:
    LinkUnderTest()
    {
        LinkServerConfig config;
        config.preferredPort = 0;
        config.identityPath = m_folder.filePath(QStringLiteral("identity.pem"));
        m_server = std::make_unique<LinkServer>(config, m_prompt, m_prompt);
        QObject::connect(m_server.get(), &LinkServer::eventReceived, [this] { ++eventsReceived; });
        QString error;
        if (!m_server->start(&error))
            qFatal("cannot start the link: %s", qPrintable(error));

        m_phone.moveToThread(&m_phoneThread);
        QObject::connect(&m_phone, &QWebSocket::connected, &m_phone, [this] { m_connected = true; });
        QObject::connect(&m_phone, &QWebSocket::textMessageReceived, &m_phone, [this] { ++repliesReceived; });
        QObject::connect(&m_phone, &QWebSocket::sslErrors, &m_phone, [this] { m_phone.ignoreSslErrors(); });
        m_phoneThread.start();
        const QUrl url(QStringLiteral("wss://127.0.0.1:%1/session?name=Bench").arg(m_server->port()));
        QMetaObject::invokeMethod(&m_phone, [this, url] { m_phone.open(url); });
        while (!m_connected)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }

    ~LinkUnderTest()
    {
        // The phone goes back to this thread to be destroyed with the rest.
        QMetaObject::invokeMethod(
            &m_phone,
            [this, home = QThread::currentThread()] {
                m_phone.abort();
                m_phone.moveToThread(home);
            },
            Qt::BlockingQueuedConnection);
        m_phoneThread.quit();
        m_phoneThread.wait();
    }

    void phoneSends(const QList<QString> &messages)
    {
        QMetaObject::invokeMethod(&m_phone, [this, messages] {
            for (const QString &message : messages)
                m_phone.sendTextMessage(message);
        });
    }

    LinkServer &server() { return *m_server; }

    std::atomic<qint64> eventsReceived{0};
    std::atomic<qint64> repliesReceived{0};

private:
    QTemporaryDir m_folder;
    AcceptEveryone m_prompt;
    std::unique_ptr<LinkServer> m_server;
    QThread m_phoneThread;
    QWebSocket m_phone;
    std::atomic<bool> m_connected{false};
};

LinkUnderTest *linkUnderTest = nullptr;

// Moves from the phone, through TLS, WebSocket and JSON decoding on the link
// thread, to eventReceived on this (the GUI) thread.
void BM_MovesIntoEventReceived(benchmark::State &state)
{
    const auto batch = static_cast<qint64>(state.range(0));
    QList<QString> moves;
    for (qint64 i = 0; i < batch; ++i)
        moves.append(QStringLiteral(R"({"type":"move","dx":%1,"dy":-1})").arg(i % 7));
    for (auto _ : state) {
        const qint64 target = linkUnderTest->eventsReceived + batch;
        linkUnderTest->phoneSends(moves);
        while (linkUnderTest->eventsReceived < target)
            QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
    state.SetItemsProcessed(state.iterations() * batch);
}
BENCHMARK(BM_MovesIntoEventReceived)->Arg(10000)->UseRealTime()->Unit(benchmark::kMillisecond);

// One reply from send() on this thread until the phone has it.
void BM_SendToPhoneRoundTrip(benchmark::State &state)
{
    const QByteArray reply = R"({"action":"mediaState","success":true,"volumeLevel":0.5,"brightnessLevel":0.8})";
    for (auto _ : state) {
        const qint64 target = linkUnderTest->repliesReceived + 1;
        linkUnderTest->server().send(reply);
        while (linkUnderTest->repliesReceived < target)
            QThread::yieldCurrentThread();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SendToPhoneRoundTrip)->UseRealTime()->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    LinkUnderTest underTest;
    linkUnderTest = &underTest;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    linkUnderTest = nullptr;
    return 0;
}
