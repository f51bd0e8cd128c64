#pragma once

#include "platform/linux/uinput/EventDevice.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <ostream>
#include <vector>

namespace quillfern::platform::uinput::testing {

// One input record as the device received it; the time stamp is the
// kernel's business.
struct Record {
    std::uint16_t type = 0;
    std::uint16_t code = 0;
    std::int32_t value = 0;

    friend bool operator==(const Record &, const Record &) = default;
};

void PrintTo(const Record &record, std::ostream *out);

Record keyRecord(std::uint16_t code, bool down);
Record relRecord(std::uint16_t axis, std::int32_t value);
Record synRecord();

// A key going down or up, in a frame of its own.
std::vector<Record> keyFrame(std::uint16_t code, bool down);
// A key pressed and released.
std::vector<Record> keyTap(std::uint16_t code);
std::vector<Record> joined(std::initializer_list<std::vector<Record>> parts);

// Opens devices for the backend as one end of a socket pair, keeping the
// other end to read back what the backend wrote.
class RecordingDevices {
public:
    enum class Breakage : std::uint8_t {
        // Writes fail as on a device that is gone (EBADF).
        gone,
        // Writes fail as on a device that refuses input (ENOSPC).
        refusing,
    };

    RecordingDevices() = default;
    ~RecordingDevices();

    RecordingDevices(const RecordingDevices &) = delete;
    RecordingDevices &operator=(const RecordingDevices &) = delete;

    EventDeviceOpener opener();

    // Every record device number `device` (0 for the first opened)
    // received since the last call; by default the newest device's.
    std::vector<Record> takeRecords(std::optional<std::size_t> device = std::nullopt);
    // Runs the event loop until `count` records arrived on the newest device
    // or a few seconds passed, and returns them.
    std::vector<Record> waitForRecords(std::size_t count);

    // Makes writes to the newest device fail from now on.
    void breakNewest(Breakage breakage);

    int openings = 0;
    // Openings fail with this text while it is set.
    std::optional<QString> refusal;
    // The next device opened fails its first write as a gone device does.
    bool openBroken = false;

private:
    struct Opened {
        int readEnd = -1;
        // Owned by the device, which closes it.
        int writeEnd = -1;
        std::vector<char> unread;
        std::vector<Record> records;
    };

    DeviceOpening open();
    void readAvailable(Opened &device);

    std::vector<Opened> m_devices;
};

} // namespace quillfern::platform::uinput::testing
