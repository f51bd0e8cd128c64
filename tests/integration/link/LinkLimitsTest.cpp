#include "LinkTestSupport.h"

#include <QTcpSocket>
#include <QTimer>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <list>

namespace quillfern::peer::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using Reply = ScriptedPrompt::Reply;

bool isOpen(const QTcpSocket &socket)
{
    return socket.state() == QAbstractSocket::ConnectedState;
}

// Takes every descriptor the process may still open but one, under a soft
// limit lowered for the purpose, and gives them all back when it goes.
class DescriptorShortage {
public:
    DescriptorShortage()
    {
        ::getrlimit(RLIMIT_NOFILE, &m_limit);
        rlimit lowered = m_limit;
        lowered.rlim_cur = std::min<rlim_t>(m_limit.rlim_cur, 1024);
        ::setrlimit(RLIMIT_NOFILE, &lowered);
        const int source = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        m_taken.push_back(source);
        for (int copy = ::fcntl(source, F_DUPFD_CLOEXEC, 0); copy >= 0; copy = ::fcntl(source, F_DUPFD_CLOEXEC, 0))
            m_taken.push_back(copy);
        ::close(m_taken.back());
        m_taken.pop_back();
    }
    ~DescriptorShortage()
    {
        for (const int descriptor : m_taken)
            ::close(descriptor);
        ::setrlimit(RLIMIT_NOFILE, &m_limit);
    }

private:
    rlimit m_limit{};
    std::vector<int> m_taken;
};

class LinkLimitsTest : public LinkFixture {
protected:
    // A TCP connection from `source` that never starts TLS, as a flood sends
    // them; connected by the time it is returned.
    std::unique_ptr<QTcpSocket> idleConnection(const char *source)
    {
        auto socket = std::make_unique<QTcpSocket>();
        EXPECT_TRUE(socket->bind(QHostAddress(QString::fromLatin1(source))));
        socket->connectToHost(QHostAddress::LocalHost, server->port());
        EXPECT_TRUE(waitUntil([&] { return isOpen(*socket); }));
        return socket;
    }

    std::vector<std::unique_ptr<QTcpSocket>> idleConnections(const char *source, int count)
    {
        std::vector<std::unique_ptr<QTcpSocket>> sockets;
        for (int i = 0; i < count; ++i)
            sockets.push_back(idleConnection(source));
        return sockets;
    }

    QStringList phoneAddresses() const
    {
        QStringList addresses;
        for (const PeerId &peer : prompt.asked)
            addresses << peer.address;
        return addresses;
    }
};

// Places before approval: what each address may hold, and who gives way.

TEST_F(LinkLimitsTest, AnAddressOverItsHandshakeCapLosesItsOwnOldest)
{
    REQUIRE_PYTHON_CLIENT();
    LinkLimits limits = shortLimits();
    limits.requestTimeout = 30s;
    limits.maxHandshakesPerAddress = 3;
    startLink(limits);
    const auto neighbours = idleConnections("127.0.0.3", 3);

    const auto flood = idleConnections("127.0.0.2", 5);

    EXPECT_TRUE(waitUntil([&] { return !isOpen(*flood[0]) && !isOpen(*flood[1]); }));
    // Once a phone behind them is in, the link has dealt with every one.
    EXPECT_THAT(runClient(wsClientScript(), {"--name", "Phone"}), ElementsAre("open", "closed 1000"));
    for (std::size_t i = 2; i < flood.size(); ++i)
        EXPECT_TRUE(isOpen(*flood[i])) << "flood connection " << i;
    for (const auto &neighbour : neighbours)
        EXPECT_TRUE(isOpen(*neighbour));
}

TEST_F(LinkLimitsTest, FloodFromOneAddressNeitherDropsAPhoneInTlsNorItsNeighbours)
{
    REQUIRE_PYTHON_CLIENT();
    LinkLimits limits = shortLimits();
    limits.requestTimeout = 30s;
    limits.maxUnapprovedConnections = 6;
    limits.maxHandshakesPerAddress = 4;
    startLink(limits);
    prompt.reply = Reply::never;
    const auto neighbours = idleConnections("127.0.0.3", 2);
    // About 250 idle connections a second, each of which finds every place
    // taken once the first few are in.
    std::list<std::unique_ptr<QTcpSocket>> flood;
    int floodConnections = 0;
    QTimer flooding;
    QObject::connect(&flooding, &QTimer::timeout, [&] {
        std::erase_if(flood, [](const auto &socket) { return socket->state() == QAbstractSocket::UnconnectedState; });
        auto &socket = flood.emplace_back(std::make_unique<QTcpSocket>());
        socket->bind(QHostAddress(QStringLiteral("127.0.0.2")));
        socket->connectToHost(QHostAddress::LocalHost, server->port());
        ++floodConnections;
    });
    flooding.start(4ms);
    ASSERT_TRUE(waitUntil([&] { return floodConnections > 20; }));

    auto phone = launchClient(wsClientScript(), {"--name", "Owner's phone"});

    EXPECT_TRUE(waitUntil([&] { return !prompt.asked.empty(); }));
    EXPECT_THAT(phoneAddresses(), ElementsAre("127.0.0.1"));
    for (const auto &neighbour : neighbours)
        EXPECT_TRUE(isOpen(*neighbour));
    flooding.stop();
}

TEST_F(LinkLimitsTest, OneInvitationWaitsPerAddress)
{
    REQUIRE_PYTHON_CLIENT();
    startLink();
    prompt.reply = Reply::never;
    auto first = launchClient(wsClientScript(), {"--name", "First", "--source", "127.0.0.2"});
    ASSERT_TRUE(waitUntil([&] { return prompt.asked.size() == 1; }));

    EXPECT_THAT(runClient(wsClientScript(), {"--name", "Again", "--source", "127.0.0.2"}), ElementsAre("status 429"));
    auto other = launchClient(wsClientScript(), {"--name", "Other"});
    ASSERT_TRUE(waitUntil([&] { return prompt.asked.size() == 2; }));
    EXPECT_THAT(phoneAddresses(), ElementsAre("127.0.0.2", "127.0.0.1"));

    // Once the first is answered the address may ask again.
    prompt.answer(prompt.asked[0].id, PromptAnswer::decline);
    EXPECT_THAT(first->finish(), ElementsAre("status 403"));
    auto later = launchClient(wsClientScript(), {"--name", "Later", "--source", "127.0.0.2"});
    EXPECT_TRUE(waitUntil([&] { return prompt.asked.size() == 3; }));
}

TEST_F(LinkLimitsTest, AnswerThatIsNotReadIsResetAtItsDeadline)
{
    REQUIRE_PYTHON_CLIENT();
    LinkLimits limits = shortLimits();
    limits.requestTimeout = 30s;
    limits.answerTimeout = 300ms;
    startLink(limits);

    EXPECT_THAT(runClient(rawClientScript(), {"--path", "/remote.js", "--unread-answer", "--timeout", "10"}),
                ElementsAre("answered", "reset"));
}

TEST_F(LinkLimitsTest, AnswersHoldPlacesAndTheHeaviestAddressGivesOneUp)
{
    REQUIRE_PYTHON_CLIENT();
    LinkLimits limits = shortLimits();
    limits.requestTimeout = 30s;
    limits.answerTimeout = 30s;
    limits.maxUnapprovedConnections = 3;
    startLink(limits);
    const auto neighbour = idleConnection("127.0.0.3");
    auto unread = launchClient(rawClientScript(),
                               {"--path", "/remote.js", "--unread-answer", "--source", "127.0.0.2", "--timeout", "10"});
    ASSERT_TRUE(unread->waitForLine("answered"));
    const auto idle = idleConnection("127.0.0.2");

    // Every place is taken, and 127.0.0.2 holds two of them: its oldest,
    // the answer it does not read, goes.
    EXPECT_THAT(runClient(wsClientScript(), {"--name", "Phone"}), ElementsAre("open", "closed 1000"));
    EXPECT_THAT(unread->finish(), ElementsAre("answered", "reset"));
    EXPECT_TRUE(isOpen(*idle));
    EXPECT_TRUE(isOpen(*neighbour));
}

// Sessions that stop reading.

TEST_F(LinkLimitsTest, PhoneThatFloodsPingsAndReadsNoPongsIsCutOff)
{
    REQUIRE_PYTHON_CLIENT();
    LinkLimits limits = shortLimits();
    // Only the unread pongs may end this session, and only what the link
    // reads may show them.
    limits.silenceTimeout = 60s;
    limits.pingInterval = 60s;
    limits.maxUnsentBytes = 64 * 1024;
    startLink(limits);

    EXPECT_THAT(runClient(rawClientScript(), {"--ping-flood", "--timeout", "20"}), ElementsAre("response 101", "cut"));
    ASSERT_TRUE(waitUntil([&] { return states.size() == 3; }));
    EXPECT_EQ(states.back().second, SessionState::notConnected);
}

// Requests for other hosts.

TEST_F(LinkLimitsTest, RequestUnderAnotherSitesNameIsMisdirected)
{
    REQUIRE_PYTHON_CLIENT();
    startLink();
    const QString rebound = QStringLiteral("rebound.example:") + portArgument();

    EXPECT_THAT(runClient(rawClientScript(), {"--host-header", rebound}), ElementsAre("response 421", "closed"));
    EXPECT_THAT(runClient(rawClientScript(), {"--host-header", rebound, "--path", "/"}),
                ElementsAre("response 421", "closed"));
    EXPECT_THAT(runClient(rawClientScript(), {"--host-header", "localhost:" + portArgument(), "--path", "/"}),
                ElementsAre("response 200", "closed"));
    EXPECT_THAT(prompt.asked, IsEmpty());
}

// Running out of descriptors.

TEST_F(LinkLimitsTest, StartingTheLinkRaisesTheDescriptorLimitToTheHardOne)
{
    rlimit limit{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &limit), 0);
    rlimit lowered = limit;
    lowered.rlim_cur = std::min<rlim_t>(limit.rlim_max, 256);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &lowered), 0);

    startLink();

    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &limit), 0);
    EXPECT_EQ(limit.rlim_cur, limit.rlim_max);
}

TEST_F(LinkLimitsTest, AcceptingGoesOnOnceDescriptorsAreFreeAgain)
{
    // Out of descriptors, the undefined-behaviour sanitizer cannot check the
    // type of an object a call is made on (it needs a pipe for that) and
    // reports every such call as a fault; the build without sanitizers shows
    // the behaviour.
    if (QUILLFERN_SANITIZED)
        GTEST_SKIP() << "the sanitizers need descriptors of their own to check the calls";
    REQUIRE_PYTHON_CLIENT();
    LinkLimits limits = shortLimits();
    limits.acceptRetryDelay = 100ms;
    startLink(limits);
    const LinkLogLines warnings(QtWarningMsg);
    {
        const DescriptorShortage shortage;
        // Takes the one descriptor left, so the link has none to accept it.
        QTcpSocket stranded;
        stranded.connectToHost(QHostAddress::LocalHost, server->port());
        ASSERT_NE(stranded.state(), QAbstractSocket::UnconnectedState) << stranded.errorString().toStdString();
        ASSERT_TRUE(waitUntil([&] { return warnings.any(); }));
    }

    EXPECT_THAT(runClient(rawClientScript(), {"--path", "/"}), ElementsAre("response 200", "closed"));
    EXPECT_THAT(runClient(wsClientScript(), {"--name", "Phone"}), ElementsAre("open", "closed 1000"));
}

} // namespace
} // namespace quillfern::peer::testing
