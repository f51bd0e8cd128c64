/*
 * Stands in for uinput devices with socket pairs: the code under test writes input_event structs
 * to one end, and the tests read them back as Record values from the other. RecordingDevices hands
 * out the write ends through its opener, keeps the read ends, and can refuse an opening or spoil a
 * device. The small record builders make the sequences to compare with.
 */
#include "RecordingDevices.h"

#include "WaitUntil.h"

#include <linux/input.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <utility>

namespace quillfern::platform::uinput::testing {

namespace {

// The write end of a socket pair; the test reads the other end.
class SocketDevice final : public EventDevice {
public:
    // Takes over the descriptor, which the destructor closes.
    explicit SocketDevice(int descriptor)
        : m_descriptor(descriptor)
    {
    }
    ~SocketDevice() override { ::close(m_descriptor); }

    int descriptor() const override { return m_descriptor; }

private:
    int m_descriptor;
};

// Puts a descriptor on which writes fail with `breakage` in place of
// `descriptor`, which keeps its number, so that the device still owns it.
void replaceWithBroken(int descriptor, RecordingDevices::Breakage breakage)
{
    const bool gone = breakage == RecordingDevices::Breakage::gone;
    // Writing to a file opened for reading fails with EBADF; /dev/full
    // refuses every write with ENOSPC.
    const int broken = ::open(gone ? "/dev/null" : "/dev/full", gone ? O_RDONLY : O_WRONLY);
    // dup2 closes the old socket end and puts the broken file under the same number in one step;
    // the extra descriptor is then closed.
    if (broken < 0 || ::dup2(broken, descriptor) < 0 || ::close(broken) != 0) {
        throw std::runtime_error(std::string("cannot break the device: ") + std::strerror(errno));
    }
}

} // namespace

void PrintTo(const Record &record, std::ostream *out)
{
    switch (record.type) {
    case EV_SYN:
        *out << "SYN " << record.code;
        return;
    case EV_KEY:
        *out << "KEY " << record.code << (record.value != 0 ? " down" : " up");
        return;
    case EV_REL:
        *out << "REL " << record.code << " " << record.value;
        return;
    default:
        *out << "type " << record.type << " code " << record.code << " value " << record.value;
    }
}

Record keyRecord(std::uint16_t code, bool down)
{
    return {EV_KEY, code, down ? 1 : 0};
}

Record relRecord(std::uint16_t axis, std::int32_t value)
{
    return {EV_REL, axis, value};
}

Record synRecord()
{
    return {EV_SYN, SYN_REPORT, 0};
}

std::vector<Record> keyFrame(std::uint16_t code, bool down)
{
    return {keyRecord(code, down), synRecord()};
}

// keyTap(KEY_A) is four records: A down, SYN, A up, SYN.
std::vector<Record> keyTap(std::uint16_t code)
{
    return joined({keyFrame(code, true), keyFrame(code, false)});
}

std::vector<Record> joined(std::initializer_list<std::vector<Record>> parts)
{
    std::vector<Record> all;
    for (const std::vector<Record> &part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

// Closes just the read ends, because a write end belongs to its SocketDevice.
RecordingDevices::~RecordingDevices()
{
    for (const Opened &device : m_devices) {
        ::close(device.readEnd);
    }
}

// The opener keeps a pointer to this object, which must outlive it and stay in place.
EventDeviceOpener RecordingDevices::opener()
{
    return [this] { return open(); };
}

DeviceOpening RecordingDevices::open()
{
    // Counted before the refusal is looked at, so failed openings show up too.
    ++openings;
    if (refusal) {
        return {nullptr, *refusal};
    }
    int ends[2] = {-1, -1};
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
        return {nullptr, QStringLiteral("no socket pair: ") + QString::fromLocal8Bit(std::strerror(errno))};
    }
    // The read end must not block, so that draining stops when no more data waits instead of
    // hanging while the device is still open.
    if (::fcntl(ends[0], F_SETFL, O_NONBLOCK) != 0) {
        throw std::runtime_error(std::string("cannot read the socket without blocking: ") + std::strerror(errno));
    }
    m_devices.push_back(Opened{ends[0], ends[1], {}, {}});
    if (openBroken) {
        // Cleared here so that the opening after this one works again.
        openBroken = false;
        replaceWithBroken(ends[1], Breakage::gone);
    }
    return {std::make_unique<SocketDevice>(ends[1]), {}};
}

void RecordingDevices::readAvailable(Opened &device)
{
    char buffer[4096];
    ssize_t count = 0;
    while ((count = ::read(device.readEnd, buffer, sizeof buffer)) > 0) {
        device.unread.insert(device.unread.end(), buffer, buffer + count);
    }
    // A stream does not keep events whole. With 24-byte events, 60 unread bytes give two records
    // and leave 12 for the next call.
    std::size_t used = 0;
    for (; device.unread.size() - used >= sizeof(input_event); used += sizeof(input_event)) {
        input_event event{};
        // Copied out because the bytes may not be aligned for an input_event.
        std::memcpy(&event, device.unread.data() + used, sizeof event);
        device.records.push_back(Record{event.type, event.code, event.value});
    }
    device.unread.erase(device.unread.begin(), device.unread.begin() + static_cast<std::ptrdiff_t>(used));
}

// Without an index the newest device is read; an index out of range throws once a device exists.
// Records are handed over once, so a second call returns just what came since.
std::vector<Record> RecordingDevices::takeRecords(std::optional<std::size_t> device)
{
    if (m_devices.empty()) {
        return {};
    }
    Opened &opened = m_devices.at(device.value_or(m_devices.size() - 1));
    readAvailable(opened);
    return std::exchange(opened.records, {});
}

// Returns everything read by then, which can be more than count.
std::vector<Record> RecordingDevices::waitForRecords(std::size_t count)
{
    if (m_devices.empty()) {
        return {};
    }
    Opened &newest = m_devices.back();
    quillfern::testing::waitUntil([&] {
        readAvailable(newest);
        return newest.records.size() >= count;
    });
    return std::exchange(newest.records, {});
}

// Needs a device that is still open, since the number must be the device's own. What was written
// before stays in the socket and can still be read.
void RecordingDevices::breakNewest(Breakage breakage)
{
    replaceWithBroken(m_devices.back().writeEnd, breakage);
}

} // namespace quillfern::platform::uinput::testing
