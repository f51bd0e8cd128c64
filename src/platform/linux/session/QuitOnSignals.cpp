#include "platform/linux/session/QuitOnSignals.h"

#include <QCoreApplication>

#include <array>
#include <cerrno>
#include <csignal>

#include <sys/socket.h>
#include <unistd.h>

namespace quillfern::platform {

namespace {

constexpr std::array quitSignals = {SIGTERM, SIGINT, SIGHUP};

// The handler may only write; the event loop reads the other end.
int signalWriteEnd = -1;
int signalReadEnd = -1;

void noteSignal(int signal)
{
    const int savedErrno = errno;
    const char number = static_cast<char>(signal);
    // A full socket already holds a signal the loop has yet to read.
    [[maybe_unused]] const ssize_t written = ::write(signalWriteEnd, &number, 1);
    errno = savedErrno;
}

} // namespace

QuitOnSignals::QuitOnSignals(QObject *parent)
    : QObject(parent)
{
    std::array<int, 2> ends{};
    if (signalWriteEnd != -1
        || ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, ends.data()) != 0) {
        return;
    }
    signalWriteEnd = ends[0];
    signalReadEnd = ends[1];
    struct sigaction action{};
    action.sa_handler = noteSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal : quitSignals) {
        sigaction(signal, &action, nullptr);
    }
    m_notifier = new QSocketNotifier(signalReadEnd, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &QuitOnSignals::quitOnce);
}

QuitOnSignals::~QuitOnSignals()
{
    if (m_notifier == nullptr) {
        return;
    }
    struct sigaction action{};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    for (const int signal : quitSignals) {
        sigaction(signal, &action, nullptr);
    }
    delete m_notifier;
    ::close(signalReadEnd);
    ::close(signalWriteEnd);
    signalReadEnd = -1;
    signalWriteEnd = -1;
}

void QuitOnSignals::quitOnce()
{
    char numbers[16];
    while (::read(signalReadEnd, numbers, sizeof numbers) > 0) {
    }
    QCoreApplication::quit();
}

} // namespace quillfern::platform
