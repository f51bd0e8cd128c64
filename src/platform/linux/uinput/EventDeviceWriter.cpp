#include "platform/linux/uinput/EventDeviceWriter.h"

#include <QLoggingCategory>

#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace quillfern::platform::uinput {

namespace {

Q_LOGGING_CATEGORY(uinputWriterLog, "quillfern.uinput.writer")

// Errors that mean the device itself is gone or unusable, rather than that
// it refused what was written.
bool deviceIsGone(int error)
{
    switch (error) {
    case EBADF:
    case ENODEV:
    case ENXIO:
    case EIO:
    case EPIPE:
        return true;
    default:
        return false;
    }
}

QString systemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

} // namespace

EventDeviceWriter::EventDeviceWriter(EventDeviceOpener openDevice)
    : m_openDevice(std::move(openDevice))
{
    DeviceOpening opening = m_openDevice();
    if (opening.device == nullptr) {
        stop(opening.failure);
        return;
    }
    m_device = std::move(opening.device);
}

EventDeviceWriter::Outcome EventDeviceWriter::write(std::span<const input_event> records)
{
    if (m_device == nullptr) {
        return Outcome::failed;
    }
    int error = writeAll(records);
    if (error == 0) {
        return Outcome::written;
    }
    if (deviceIsGone(error)) {
        qCWarning(uinputWriterLog, "the virtual input device went away (%s); making it anew", std::strerror(error));
        if (!reopen()) {
            return Outcome::failed;
        }
        // Whatever part of the records reached the old device went with it.
        error = writeAll(records);
        if (error == 0) {
            return Outcome::writtenToNewDevice;
        }
    }
    stop(QStringLiteral("the virtual input device stopped taking input: ") + systemError(error));
    return Outcome::failed;
}

int EventDeviceWriter::writeAll(std::span<const input_event> records)
{
    const auto *bytes = reinterpret_cast<const char *>(records.data());
    std::size_t remaining = records.size_bytes();
    while (remaining > 0) {
        const ssize_t written = ::write(m_device->descriptor(), bytes, remaining);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            // A write that takes nothing without an error would only be
            // tried again forever.
            return written < 0 ? errno : EIO;
        }
        bytes += written;
        remaining -= static_cast<std::size_t>(written);
    }
    return 0;
}

bool EventDeviceWriter::reopen()
{
    m_device.reset();
    DeviceOpening opening = m_openDevice();
    if (opening.device == nullptr) {
        stop(QStringLiteral("the virtual input device went away and could not be made again: ") + opening.failure);
        return false;
    }
    m_device = std::move(opening.device);
    return true;
}

void EventDeviceWriter::stop(const QString &reason)
{
    m_device.reset();
    m_failureReason = reason;
    qCWarning(uinputWriterLog, "cannot inject input: %s", qPrintable(reason));
}

} // namespace quillfern::platform::uinput
