#include "LinkTestSupport.h"

#include "RequireFacility.h"

#include <QTcpSocket>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <mutex>

namespace quillfern::peer::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

#define REQUIRE_PYTHON_CLIENT()                                                                                  \
    QUILLFERN_REQUIRE_FACILITY(pythonWebsocketsAvailable(), "needs /usr/bin/python3 with the websockets module")

// Warnings the link logs, kept while the object lives; they still reach the
// handler that was there before.
class LinkWarnings {
public:
    LinkWarnings()
    {
        s_current = this;
        m_previous = qInstallMessageHandler(&LinkWarnings::handle);
    }
    ~LinkWarnings()
    {
        qInstallMessageHandler(m_previous);
        s_current = nullptr;
    }

    bool any() const
    {
        const std::lock_guard lock(m_mutex);
        return !m_messages.isEmpty();
    }

private:
    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &message)
    {
        if (type == QtWarningMsg && qstrcmp(context.category, "quillfern.link") == 0) {
            const std::lock_guard lock(s_current->m_mutex);
            s_current->m_messages << message;
        }
        s_current->m_previous(type, context, message);
    }

    static inline LinkWarnings *s_current = nullptr;
    QtMessageHandler m_previous = nullptr;
    mutable std::mutex m_mutex;
    QStringList m_messages;
};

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

class LinkLimitsTest : public LinkFixture {};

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
    REQUIRE_PYTHON_CLIENT();
    LinkLimits limits = shortLimits();
    limits.acceptRetryDelay = 100ms;
    startLink(limits);
    const LinkWarnings warnings;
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
