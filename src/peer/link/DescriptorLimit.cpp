#include "peer/link/DescriptorLimit.h"

#include <sys/resource.h>

#include <cerrno>
#include <cstring>

namespace quillfern::peer {

bool raiseDescriptorLimit(QString *error)
{
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) {
        *error =
            QStringLiteral("cannot read the descriptor limit: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    if (limit.rlim_cur == limit.rlim_max)
        return true;
    const rlim_t soft = limit.rlim_cur;
    limit.rlim_cur = limit.rlim_max;
    if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) {
        *error = QStringLiteral("cannot raise the descriptor limit from %1 to %2: %3")
                     .arg(soft)
                     .arg(limit.rlim_max)
                     .arg(QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    return true;
}

} // namespace quillfern::peer
