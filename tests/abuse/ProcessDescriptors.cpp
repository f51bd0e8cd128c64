/*
 * Lists a process's open descriptors from /proc, works out the limit that leaves a given number
 * free, and imposes a limit on a running process.
 */
#include "ProcessDescriptors.h"

#include <sys/resource.h>

#include <algorithm>
#include <filesystem>
#include <string>

namespace quillfern::abuse {

std::optional<std::vector<int>> openDescriptorsOf(qint64 pid)
{
    if (pid <= 0) {
        return std::nullopt;
    }
    std::error_code error;
    std::filesystem::directory_iterator entry("/proc/" + std::to_string(pid) + "/fd", error);
    std::vector<int> open;
    while (!error && entry != std::filesystem::directory_iterator()) {
        open.push_back(std::stoi(entry->path().filename().string()));
        entry.increment(error);
    }
    // An error midway discards the partial list too.
    if (error) {
        return std::nullopt;
    }
    std::sort(open.begin(), open.end());
    return open;
}

int freeDescriptors(const std::vector<int> &open, int limit)
{
    const auto below = std::count_if(open.begin(), open.end(), [limit](int descriptor) { return descriptor < limit; });
    return limit - static_cast<int>(below);
}

int limitAllowing(const std::vector<int> &open, int more)
{
    // With 0, 1, 2 and 7 open and `more` 3, the limit climbs from 3 to 6, where 3, 4 and 5 are
    // free; 7 lies above it and takes no slot.
    int limit = more;
    while (freeDescriptors(open, limit) < more) {
        ++limit;
    }
    return limit;
}

bool limitDescriptorsOf(qint64 pid, int limit)
{
    // Lowering the hard limit too keeps an unprivileged process from raising it again.
    const rlimit lowered{static_cast<rlim_t>(limit), static_cast<rlim_t>(limit)};
    return pid > 0 && ::prlimit(static_cast<pid_t>(pid), RLIMIT_NOFILE, &lowered, nullptr) == 0;
}

} // namespace quillfern::abuse
