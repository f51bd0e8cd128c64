#include "platform/linux/backlight/SysfsBacklight.h"

#include <QDir>
#include <QFile>
#include <QLoggingCategory>

#include <array>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <utility>

namespace quillfern::platform::backlight {

namespace {

Q_LOGGING_CATEGORY(sysfsLog, "quillfern.backlight")

// Longer than any number these files hold, so garbage is caught rather than
// read in full.
constexpr qint64 maxFileSize = 64;

// Lower ranks are preferred.
constexpr std::array typeRanking{"firmware", "platform", "raw"};

std::optional<QByteArray> readFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    const QByteArray content = file.read(maxFileSize);
    if (file.error() != QFileDevice::NoError) {
        return std::nullopt;
    }
    return content.trimmed();
}

std::optional<std::uint32_t> readNumber(const QString &path)
{
    const std::optional<QByteArray> content = readFile(path);
    if (!content) {
        return std::nullopt;
    }
    bool parsed = false;
    const uint value = content->toUInt(&parsed);
    if (!parsed) {
        return std::nullopt;
    }
    return value;
}

std::optional<std::size_t> rankOfType(const QString &deviceDirectory)
{
    const std::optional<QByteArray> type = readFile(deviceDirectory + QStringLiteral("/type"));
    if (!type) {
        return std::nullopt;
    }
    for (std::size_t rank = 0; rank < typeRanking.size(); ++rank) {
        if (*type == typeRanking[rank]) {
            return rank;
        }
    }
    return std::nullopt;
}

} // namespace

std::optional<SysfsBacklight> SysfsBacklight::choose(const QString &classDirectory)
{
    // The class directory holds links to the devices; the filter keeps links
    // that lead to directories.
    const QDir directory(classDirectory);
    const QStringList names = directory.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    std::optional<SysfsBacklight> best;
    std::size_t bestRank = typeRanking.size();
    for (const QString &name : names) {
        const QString path = directory.filePath(name);
        const std::optional<std::size_t> rank = rankOfType(path);
        if (rank && *rank < bestRank) {
            best.emplace(name, path);
            bestRank = *rank;
        }
    }
    return best;
}

SysfsBacklight::SysfsBacklight(QString name, QString directory)
    : m_name(std::move(name))
    , m_directory(std::move(directory))
{
}

std::optional<SysfsBacklight::Reading> SysfsBacklight::read() const
{
    const std::optional<std::uint32_t> max = maxBrightness();
    if (!max) {
        return std::nullopt;
    }
    const std::optional<std::uint32_t> brightness = readNumber(m_directory + QStringLiteral("/brightness"));
    if (!brightness || *brightness > *max) {
        return std::nullopt;
    }
    return Reading{*brightness, *max};
}

std::optional<std::uint32_t> SysfsBacklight::maxBrightness() const
{
    const std::optional<std::uint32_t> max = readNumber(m_directory + QStringLiteral("/max_brightness"));
    if (!max || *max == 0) {
        return std::nullopt;
    }
    return max;
}

SysfsBacklight::WriteResult SysfsBacklight::write(std::uint32_t brightness) const
{
    // Plain system calls rather than QFile, whose errors do not tell a
    // missing permission from other failures.
    const QByteArray path = QFile::encodeName(m_directory + QStringLiteral("/brightness"));
    const int fd = ::open(path.constData(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        if (error == EACCES || error == EPERM || error == EROFS) {
            return WriteResult::notPermitted;
        }
        qCWarning(sysfsLog, "cannot open %s: %s", path.constData(), std::strerror(error));
        return WriteResult::failed;
    }
    const QByteArray text = QByteArray::number(brightness);
    const ssize_t written = ::write(fd, text.constData(), static_cast<std::size_t>(text.size()));
    const int writeError = errno;
    const bool closed = ::close(fd) == 0;
    if (written != text.size()) {
        qCWarning(sysfsLog, "cannot write %s: %s", path.constData(),
                  written < 0 ? std::strerror(writeError) : "short write");
        return WriteResult::failed;
    }
    if (!closed) {
        qCWarning(sysfsLog, "cannot close %s: %s", path.constData(), std::strerror(errno));
        return WriteResult::failed;
    }
    return WriteResult::written;
}

} // namespace quillfern::platform::backlight
