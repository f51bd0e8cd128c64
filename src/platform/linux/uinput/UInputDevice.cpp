#include "platform/linux/uinput/UInputDevice.h"

#include "platform/linux/xkb/DeviceKeys.h"

#include <QFile>
#include <QLoggingCategory>

#include <linux/uinput.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace quillfern::platform::uinput {

namespace {

Q_LOGGING_CATEGORY(uinputDeviceLog, "quillfern.uinput.device")

constexpr const char deviceName[] = "Quillfern virtual input";
// Ids of our own, so that the desktop's input settings can tell this device
// from real ones.
constexpr std::uint16_t vendorId = 0x5146;
constexpr std::uint16_t productId = 0x0001;
constexpr std::uint16_t deviceVersion = 1;

constexpr std::array<int, 3> eventTypes{EV_SYN, EV_KEY, EV_REL};
constexpr std::array<int, 6> relativeAxes{REL_X, REL_Y, REL_WHEEL, REL_HWHEEL, REL_WHEEL_HI_RES, REL_HWHEEL_HI_RES};

QString systemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// The ioctl requests that declare capabilities take their value as an int.
bool declare(int descriptor, unsigned long request, int value)
{
    return ::ioctl(descriptor, request, value) == 0;
}

// Runs every setup request in order; the text of the first refusal, or empty.
QString setUp(int descriptor)
{
    for (int type : eventTypes) {
        if (!declare(descriptor, UI_SET_EVBIT, type)) {
            return QStringLiteral("does not take event types (not a uinput device?): ") + systemError(errno);
        }
    }
    const xkb::EvdevKeySet &keys = xkb::deviceKeys();
    for (std::size_t code = 0; code < keys.size(); ++code) {
        if (keys.test(code) && !declare(descriptor, UI_SET_KEYBIT, static_cast<int>(code))) {
            const QString error = systemError(errno);
            return QStringLiteral("refused key %1: %2").arg(code).arg(error);
        }
    }
    for (int axis : relativeAxes) {
        if (!declare(descriptor, UI_SET_RELBIT, axis)) {
            const QString error = systemError(errno);
            return QStringLiteral("refused relative axis %1: %2").arg(axis).arg(error);
        }
    }
    uinput_setup setup{};
    setup.id.bustype = BUS_VIRTUAL;
    setup.id.vendor = vendorId;
    setup.id.product = productId;
    setup.id.version = deviceVersion;
    static_assert(sizeof deviceName <= UINPUT_MAX_NAME_SIZE, "the kernel cuts longer names");
    std::memcpy(setup.name, deviceName, sizeof deviceName);
    if (::ioctl(descriptor, UI_DEV_SETUP, &setup) != 0) {
        return QStringLiteral("refused the device description: ") + systemError(errno);
    }
    if (::ioctl(descriptor, UI_DEV_CREATE) != 0) {
        return QStringLiteral("could not create the device: ") + systemError(errno);
    }
    return {};
}

} // namespace

DeviceOpening UInputDevice::create(const QString &path)
{
    const int descriptor = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CLOEXEC);
    if (descriptor < 0) {
        const QString error = systemError(errno);
        return {nullptr, QStringLiteral("cannot open %1: %2").arg(path, error)};
    }
    const QString refusal = setUp(descriptor);
    if (!refusal.isEmpty()) {
        if (::close(descriptor) != 0) {
            const int error = errno;
            qCWarning(uinputDeviceLog, "closing %s failed: %s", qPrintable(path), std::strerror(error));
        }
        return {nullptr, path + QStringLiteral(" ") + refusal};
    }
    return {std::unique_ptr<EventDevice>(new UInputDevice(descriptor)), {}};
}

UInputDevice::UInputDevice(int descriptor)
    : m_descriptor(descriptor)
{
}

UInputDevice::~UInputDevice()
{
    // Closing removes the device, and the kernel lets go of every key and
    // button it still holds down.
    if (::close(m_descriptor) != 0) {
        qCWarning(uinputDeviceLog, "closing the virtual input device failed: %s", std::strerror(errno));
    }
}

} // namespace quillfern::platform::uinput
