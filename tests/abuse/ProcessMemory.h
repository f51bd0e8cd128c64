#pragma once

#include <QtGlobal>

#include <optional>

namespace quillfern::abuse {

// A process's resident memory as the kernel counts it, in KiB.
struct MemoryUse {
    qint64 residentKiB = 0;
    // The most it ever held resident (VmHWM).
    qint64 peakResidentKiB = 0;
};

// Read from /proc/<pid>/status; nothing when the process is gone.
std::optional<MemoryUse> memoryOf(qint64 pid);

} // namespace quillfern::abuse
