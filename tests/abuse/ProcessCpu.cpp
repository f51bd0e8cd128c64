#include "ProcessCpu.h"

#include <QByteArray>
#include <QFile>
#include <QList>

#include <unistd.h>

namespace quillfern::abuse {

std::optional<double> cpuSecondsOf(qint64 pid)
{
    QFile file(QStringLiteral("/proc/%1/stat").arg(pid));
    if (pid <= 0 || !file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    // The command name in parentheses may hold spaces; the fields after it
    // start with the state, and user and kernel time are the 12th and 13th.
    const QByteArray stat = file.readAll();
    const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
    bool userValid = false;
    bool kernelValid = false;
    const qint64 ticks = fields.value(11).toLongLong(&userValid) + fields.value(12).toLongLong(&kernelValid);
    if (!userValid || !kernelValid) {
        return std::nullopt;
    }
    return static_cast<double>(ticks) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

} // namespace quillfern::abuse
