#pragma once

#include <QString>
#include <QtGlobal>

#include <optional>

namespace quillfern::abuse {

inline constexpr qint64 kib = 1024;

// Resident memory tells about the application only without the
// sanitizers, which keep freed memory in quarantine and shadow every byte;
// their build runs every case all the same, for what they catch.
inline constexpr bool memoryIsTheApplications = !QUILLFERN_SANITIZED;
// What the application may hold resident beyond what it held when the
// abuse began: generous, so that it fails on growth with the abuse rather
// than on the allocator's moods.
inline constexpr qint64 allowedGrowthKiB = 64 * kib;

// "61.7 MiB".
QString mib(qint64 kibibytes);

// A process's resident memory as the kernel counts it, in KiB.
struct MemoryUse {
    qint64 residentKiB = 0;
    // The most it ever held resident (VmHWM).
    qint64 peakResidentKiB = 0;
};

// Read from /proc/<pid>/status; nothing when the process is gone.
std::optional<MemoryUse> memoryOf(qint64 pid);

} // namespace quillfern::abuse
