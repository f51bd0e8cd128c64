#include "platform/linux/portal/PipeTransfer.h"

#include <QTimer>

#include <array>
#include <cerrno>

#include <csignal>

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

namespace quillfern::platform::portal {

namespace {

void makeNonBlocking(int fd)
{
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags != -1) {
        ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
    }
}

void closeOnce(int &fd)
{
    if (fd >= 0) {
        ::close(fd);
        fd = -1;
    }
}

// A reader that closes its end early would raise SIGPIPE, which ends the
// process; it is held back around the write, and the one it raised is taken
// away, so that the write fails with EPIPE instead.
ssize_t writeWithoutSigpipe(int fd, const char *data, std::size_t size)
{
    sigset_t pipeSignal;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    sigset_t pending;
    sigpending(&pending);
    const bool alreadyPending = sigismember(&pending, SIGPIPE) == 1;
    sigset_t previous;
    pthread_sigmask(SIG_BLOCK, &pipeSignal, &previous);
    const ssize_t count = ::write(fd, data, size);
    const int writeError = errno;
    if (count < 0 && writeError == EPIPE && !alreadyPending) {
        const timespec noWait{};
        sigtimedwait(&pipeSignal, nullptr, &noWait);
    }
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    errno = writeError;
    return count;
}

} // namespace

PipeReader::PipeReader(int fd, qsizetype limit, std::function<void(bool, QByteArray)> finished, QObject *parent)
    : QObject(parent)
    , m_fd(fd)
    , m_limit(limit)
    , m_notifier(fd, QSocketNotifier::Read)
    , m_finished(std::move(finished))
{
    makeNonBlocking(m_fd);
    connect(&m_notifier, &QSocketNotifier::activated, this, &PipeReader::readAvailable);
}

PipeReader::~PipeReader()
{
    m_notifier.setEnabled(false);
    closeOnce(m_fd);
}

void PipeReader::readAvailable()
{
    std::array<char, 64 * 1024> buffer{};
    for (;;) {
        const ssize_t count = ::read(m_fd, buffer.data(), buffer.size());
        if (count > 0) {
            if (m_data.size() + count > m_limit) {
                finish(false);
                return;
            }
            m_data.append(buffer.data(), count);
            continue;
        }
        if (count == 0) {
            finish(true);
        } else if (errno != EAGAIN && errno != EINTR) {
            finish(false);
        }
        return;
    }
}

void PipeReader::finish(bool complete)
{
    m_notifier.setEnabled(false);
    closeOnce(m_fd);
    // Told from the event loop, not from inside the notifier's handler, and
    // gone after.
    QTimer::singleShot(0, this, [this, complete] {
        if (m_finished) {
            std::exchange(m_finished, nullptr)(complete, std::move(m_data));
        }
        deleteLater();
    });
}

PipeWriter::PipeWriter(int fd, QByteArray data, std::function<void(bool)> finished, QObject *parent)
    : QObject(parent)
    , m_fd(fd)
    , m_data(std::move(data))
    , m_notifier(fd, QSocketNotifier::Write)
    , m_finished(std::move(finished))
{
    makeNonBlocking(m_fd);
    connect(&m_notifier, &QSocketNotifier::activated, this, &PipeWriter::writeAvailable);
}

PipeWriter::~PipeWriter()
{
    m_notifier.setEnabled(false);
    closeOnce(m_fd);
}

void PipeWriter::writeAvailable()
{
    while (m_written < m_data.size()) {
        const ssize_t count = writeWithoutSigpipe(m_fd, m_data.constData() + m_written,
                                                  static_cast<std::size_t>(m_data.size() - m_written));
        if (count > 0) {
            m_written += count;
            continue;
        }
        if (count < 0 && (errno == EAGAIN || errno == EINTR)) {
            return;
        }
        finish(false);
        return;
    }
    finish(true);
}

void PipeWriter::finish(bool complete)
{
    m_notifier.setEnabled(false);
    closeOnce(m_fd);
    QTimer::singleShot(0, this, [this, complete] {
        if (m_finished) {
            std::exchange(m_finished, nullptr)(complete);
        }
        deleteLater();
    });
}

} // namespace quillfern::platform::portal
