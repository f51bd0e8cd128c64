#pragma once

#include <QByteArray>
#include <QObject>
#include <QSocketNotifier>

#include <functional>

namespace quillfern::platform::portal {

// Reads a pipe that the desktop handed over to its end, without holding up
// the event loop: the program at the other end may be slow, or never write.
// Owns the descriptor and closes it when done or destroyed; it deletes
// itself once it has told how the read ended.
class PipeReader : public QObject {
    Q_OBJECT

public:
    // `finished` is called once, with everything read and whether the writer
    // closed its end before `limit` bytes were exceeded and without an error.
    PipeReader(int fd, qsizetype limit, std::function<void(bool, QByteArray)> finished, QObject *parent = nullptr);
    ~PipeReader() override;

    PipeReader(const PipeReader &) = delete;
    PipeReader &operator=(const PipeReader &) = delete;

private:
    void readAvailable();
    void finish(bool complete);

    int m_fd;
    qsizetype m_limit;
    QByteArray m_data;
    QSocketNotifier m_notifier;
    std::function<void(bool, QByteArray)> m_finished;
};

// Writes all of `data` into a pipe that the desktop handed over, as fast as
// the reader takes it, then closes it. Owns the descriptor, and deletes itself
// once it has told how the write ended.
class PipeWriter : public QObject {
    Q_OBJECT

public:
    // `finished` is called once, with whether everything was written.
    PipeWriter(int fd, QByteArray data, std::function<void(bool)> finished, QObject *parent = nullptr);
    ~PipeWriter() override;

    PipeWriter(const PipeWriter &) = delete;
    PipeWriter &operator=(const PipeWriter &) = delete;

private:
    void writeAvailable();
    void finish(bool complete);

    int m_fd;
    QByteArray m_data;
    qsizetype m_written = 0;
    QSocketNotifier m_notifier;
    std::function<void(bool)> m_finished;
};

} // namespace quillfern::platform::portal
