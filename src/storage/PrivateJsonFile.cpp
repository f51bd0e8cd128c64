#include "storage/PrivateJsonFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QSaveFile>

#include <unistd.h>

namespace quillfern::storage {

namespace {

// Why the file cannot be believed, or nothing when its owner and mode are
// as this program leaves them. Anyone else who could write it could put
// their own content in the user's name.
std::optional<QString> untrustworthy(const QFileInfo &info)
{
    if (info.isSymLink())
        return QStringLiteral("is a symbolic link");
    if (!info.isFile())
        return QStringLiteral("is not a regular file");
    if (info.ownerId() != ::geteuid())
        return QStringLiteral("belongs to another user");
    if (info.permissions() & (QFileDevice::WriteGroup | QFileDevice::WriteOther))
        return QStringLiteral("can be changed by other users");
    return std::nullopt;
}

} // namespace

PrivateJsonFile::PrivateJsonFile(QString path, std::function<QDateTime()> now, LogCategory log, Wording wording)
    : m_path(std::move(path))
    , m_now(std::move(now))
    , m_log(log)
    , m_wording(std::move(wording))
{
}

std::optional<QJsonObject> PrivateJsonFile::read()
{
    const QFileInfo info(m_path);
    if (!info.exists() && !info.isSymLink())
        return std::nullopt;
    if (const auto problem = untrustworthy(info)) {
        setAside(*problem);
        return std::nullopt;
    }
    QFile file(m_path);
    if (!file.open(QIODevice::ReadOnly)) {
        setAside(QStringLiteral("cannot be read (%1)").arg(file.errorString()));
        return std::nullopt;
    }
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &parseError);
    file.close();
    if (parseError.error != QJsonParseError::NoError || !document.isObject()) {
        setAside(QStringLiteral("is damaged"));
        return std::nullopt;
    }
    return document.object();
}

bool PrivateJsonFile::write(const QJsonObject &object)
{
    if (!m_mayWrite)
        return false;
    // The folder is made on the first save: a user who never saves has none,
    // and one that cannot be made fails the save alone, as said below.
    QDir().mkpath(QFileInfo(m_path).path());
    QSaveFile file(m_path);
    // The mode is set before a byte is written, and the file only takes the
    // real name once complete, so nobody ever sees half of it.
    const bool written = file.open(QIODevice::WriteOnly)
                         && file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)
                         && file.write(QJsonDocument(object).toJson()) >= 0 && file.commit();
    if (!written)
        qCWarning(m_log, "cannot save %s to %s (%s); %s", qPrintable(m_wording.file), qPrintable(m_path),
                  qPrintable(file.errorString()), qPrintable(m_wording.whileUnsaved));
    return written;
}

void PrivateJsonFile::setAside(const QString &problem)
{
    const QString aside = m_path + QStringLiteral(".damaged-") + m_now().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    if (QDir().rename(m_path, aside)) {
        qCWarning(m_log, "%s %s %s; it was moved to %s and %s", qPrintable(m_wording.file), qPrintable(m_path),
                  qPrintable(problem), qPrintable(aside), qPrintable(m_wording.whileAside));
        return;
    }
    m_mayWrite = false;
    qCWarning(m_log, "%s %s %s and cannot be moved aside; %s", qPrintable(m_wording.file), qPrintable(m_path),
              qPrintable(problem), qPrintable(m_wording.whileStuck));
}

} // namespace quillfern::storage
