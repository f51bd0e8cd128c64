#pragma once

#include <QtGlobal>

#include <optional>
#include <vector>

namespace quillfern::abuse {

// The descriptors the process holds open, by number, from /proc/<pid>/fd;
// nothing when the process is gone.
std::optional<std::vector<int>> openDescriptorsOf(qint64 pid);

// How many more descriptors a process holding `open` may open under
// `limit`: the kernel hands out the lowest free numbers below the limit.
int freeDescriptors(const std::vector<int> &open, int limit);

// The limit under which a process holding `open` may open exactly `more`
// descriptors more.
int limitAllowing(const std::vector<int> &open, int more);

// Lowers both the soft and the hard limit on the process's open
// descriptors to `limit`, as a system that grants it no more would; false
// when the kernel refused.
bool limitDescriptorsOf(qint64 pid, int limit);

} // namespace quillfern::abuse
