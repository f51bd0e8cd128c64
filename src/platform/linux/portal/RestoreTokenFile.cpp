#include "platform/linux/portal/RestoreTokenFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QSaveFile>

#include <algorithm>

namespace quillfern::platform::portal {

namespace {

Q_LOGGING_CATEGORY(tokenLog, "quillfern.portal.token")

// Tokens are short printable strings (portals hand out UUIDs); anything else
// in the file is not one.
constexpr qsizetype maxTokenLength = 512;

bool looksLikeToken(const QByteArray &text)
{
    return !text.isEmpty() && text.size() <= maxTokenLength
           && std::all_of(text.begin(), text.end(), [](char c) { return c > ' ' && c < 0x7f; });
}

} // namespace

QString restoreTokenPath(const QProcessEnvironment &environment)
{
    QString stateHome = environment.value(QStringLiteral("XDG_STATE_HOME"));
    // A relative path is invalid there, and would put the token wherever the
    // program was started from.
    if (stateHome.isEmpty() || QDir::isRelativePath(stateHome)) {
        stateHome = environment.value(QStringLiteral("HOME"), QDir::homePath()) + QStringLiteral("/.local/state");
    }
    return stateHome + QStringLiteral("/quillfern/remote-desktop-token");
}

RestoreTokenFile::RestoreTokenFile(QString path)
    : m_path(std::move(path))
{
}

QString RestoreTokenFile::read() const
{
    QFile file(m_path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    const QByteArray text = file.read(maxTokenLength + 1).trimmed();
    return looksLikeToken(text) ? QString::fromLatin1(text) : QString();
}

bool RestoreTokenFile::replace(const QString &token)
{
    if (!looksLikeToken(token.toLatin1())) {
        remove();
        return false;
    }
    const QString folder = QFileInfo(m_path).path();
    if (!QDir().mkpath(folder)) {
        qCWarning(tokenLog, "cannot create %s; the desktop will ask again at the next start", qPrintable(folder));
        return false;
    }
    QSaveFile file(m_path);
    // The mode is set before a byte is written, and the file only takes the
    // real name once complete.
    const bool written = file.open(QIODevice::WriteOnly)
                         && file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)
                         && file.write(token.toLatin1() + '\n') >= 0 && file.commit();
    if (!written) {
        qCWarning(tokenLog,
                  "cannot save the remote-desktop permission to %s (%s); the desktop will ask again at "
                  "the next start",
                  qPrintable(m_path), qPrintable(file.errorString()));
    }
    return written;
}

void RestoreTokenFile::remove()
{
    QFile::remove(m_path);
}

} // namespace quillfern::platform::portal
