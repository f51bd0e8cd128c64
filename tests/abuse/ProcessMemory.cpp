/*
 * Reads a process's current and peak resident memory from the kernel's status text for it, and
 * formats such sizes for test messages.
 */
#include "ProcessMemory.h"

#include <QFile>
#include <QList>

namespace quillfern::abuse {

namespace {

std::optional<qint64> kibField(const QByteArray &status, QByteArrayView name)
{
    for (const QByteArray &line : status.split('\n')) {
        if (line.startsWith(name) && line.size() > name.size() && line[name.size()] == ':') {
            bool valid = false;
            // A line ending in ":    6324 kB" is cut after the colon and trimmed to "6324 kB",
            // whose first word gives 6324.
            const qint64 value = line.mid(name.size() + 1).trimmed().split(' ').value(0).toLongLong(&valid);
            return valid ? std::optional(value) : std::nullopt;
        }
    }
    return std::nullopt;
}

} // namespace

QString mib(qint64 kibibytes)
{
    return QStringLiteral("%1 MiB").arg(static_cast<double>(kibibytes) / kib, 0, 'f', 1);
}

std::optional<MemoryUse> memoryOf(qint64 pid)
{
    QFile file(QStringLiteral("/proc/%1/status").arg(pid));
    if (pid <= 0 || !file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    const QByteArray status = file.readAll();
    const auto resident = kibField(status, "VmRSS");
    const auto peak = kibField(status, "VmHWM");
    // A zombie still has a status file, but one without the Vm lines, so it counts as gone too.
    if (!resident || !peak) {
        return std::nullopt;
    }
    return MemoryUse{*resident, *peak};
}

} // namespace quillfern::abuse
