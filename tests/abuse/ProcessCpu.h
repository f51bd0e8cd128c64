#pragma once

#include <QtGlobal>

#include <optional>

namespace quillfern::abuse {

// The processor time the process has used so far, in user and kernel mode
// together, in seconds, from /proc/<pid>/stat; nothing when it is gone.
std::optional<double> cpuSecondsOf(qint64 pid);

} // namespace quillfern::abuse
