#include "CredentialStore.h"

#include "RemoteOptions.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QStandardPaths>

namespace quillfern::remote {

namespace {

const QString desktopsKey = QStringLiteral("desktops");
const QString credentialKey = QStringLiteral("credential");

// Far more than any number of desktops one client pairs with; a bigger file
// is not one this client wrote.
constexpr qint64 largestFile = 1024 * 1024;

// The credentials in `json`, or nullopt with `why` set when it is not a file
// this client writes.
std::optional<QMap<QByteArray, QString>> credentialsIn(const QByteArray &json, QString *why)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(json, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        *why = QStringLiteral("it is not JSON: %1").arg(parseError.errorString());
        return std::nullopt;
    }
    const QJsonValue desktops = document.object().value(desktopsKey);
    if (!desktops.isObject()) {
        *why = QStringLiteral("it has no list of desktops");
        return std::nullopt;
    }
    QMap<QByteArray, QString> credentials;
    const QJsonObject entries = desktops.toObject();
    for (auto entry = entries.begin(); entry != entries.end(); ++entry) {
        const std::optional<QByteArray> fingerprint = normalizedPin(entry.key());
        const QString credential = entry.value().toObject().value(credentialKey).toString();
        if (!fingerprint || *fingerprint != entry.key().toLatin1() || credential.isEmpty()) {
            *why = QStringLiteral("its entry \"%1\" is not a fingerprint with a credential").arg(entry.key());
            return std::nullopt;
        }
        credentials.insert(*fingerprint, credential);
    }
    return credentials;
}

} // namespace

CredentialStore::CredentialStore(QString path)
    : m_path(std::move(path))
{
}

QString CredentialStore::defaultPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
           + QStringLiteral("/quillfern-remote/credentials.json");
}

void CredentialStore::load(QString *problem)
{
    m_credentials.clear();
    QFile file(m_path);
    if (!file.exists())
        return;
    QString why;
    std::optional<QMap<QByteArray, QString>> credentials;
    if (!file.open(QIODevice::ReadOnly))
        why = file.errorString();
    else if (file.size() > largestFile)
        why = QStringLiteral("it is too large");
    else
        credentials = credentialsIn(file.readAll(), &why);
    file.close();
    if (credentials) {
        m_credentials = *credentials;
        return;
    }
    QString keptAs;
    const bool setAsideDone = setAside(&keptAs);
    *problem = QStringLiteral("the credentials file %1 is damaged (%2); going on without stored credentials, "
                              "so desktops ask again")
                   .arg(m_path, why)
               + (setAsideDone ? QStringLiteral("; the damaged file is kept as %1").arg(keptAs)
                               : QStringLiteral("; it could not be moved aside (%1), so it is left as it is "
                                                "and no credential is saved")
                                     .arg(keptAs));
}

bool CredentialStore::setAside(QString *keptAs)
{
    // Earlier damaged copies stay; each gets a name of its own.
    for (int attempt = 1; attempt <= 100; ++attempt) {
        const QString candidate =
            m_path + QStringLiteral(".damaged") + (attempt == 1 ? QString() : QStringLiteral("-%1").arg(attempt));
        if (QFileInfo::exists(candidate))
            continue;
        QFile file(m_path);
        if (file.rename(candidate)) {
            *keptAs = candidate;
            return true;
        }
        *keptAs = file.errorString();
        m_mustNotWrite = true;
        return false;
    }
    *keptAs = QStringLiteral("too many damaged copies beside it");
    m_mustNotWrite = true;
    return false;
}

std::optional<QString> CredentialStore::credentialFor(const QByteArray &fingerprint) const
{
    const auto found = m_credentials.constFind(fingerprint);
    return found == m_credentials.cend() ? std::nullopt : std::optional(*found);
}

void CredentialStore::remember(const QByteArray &fingerprint, const QString &credential)
{
    m_credentials.insert(fingerprint, credential);
}

bool CredentialStore::forget(const QByteArray &fingerprint)
{
    return m_credentials.remove(fingerprint) > 0;
}

bool CredentialStore::save(QString *error) const
{
    if (m_mustNotWrite) {
        *error = QStringLiteral("the damaged file %1 is in the way").arg(m_path);
        return false;
    }
    if (!QDir().mkpath(QFileInfo(m_path).absolutePath())) {
        *error = QStringLiteral("cannot make the folder of %1").arg(m_path);
        return false;
    }
    QJsonObject desktops;
    for (auto entry = m_credentials.cbegin(); entry != m_credentials.cend(); ++entry)
        desktops.insert(QString::fromLatin1(entry.key()), QJsonObject{{credentialKey, entry.value()}});
    QSaveFile file(m_path);
    // The permissions are narrowed before the first byte of a secret is in
    // the file, not after.
    if (!file.open(QIODevice::WriteOnly) || !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)
        || file.write(QJsonDocument(QJsonObject{{desktopsKey, desktops}}).toJson()) < 0 || !file.commit()) {
        *error = QStringLiteral("cannot write %1: %2").arg(m_path, file.errorString());
        return false;
    }
    return true;
}

} // namespace quillfern::remote
