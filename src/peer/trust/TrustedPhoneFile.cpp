#include "peer/trust/TrustedPhoneFile.h"

#include "peer/trust/TrustLog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

#include <algorithm>
#include <optional>

#include <unistd.h>

namespace quillfern::peer {

namespace {

constexpr int fileVersion = 1;

bool isCredentialHash(const QByteArray &text)
{
    static const QByteArray hexDigits = QByteArrayLiteral("0123456789abcdef");
    return text.size() == 64 && std::all_of(text.begin(), text.end(), [](char c) { return hexDigits.contains(c); });
}

std::optional<TrustedPhone> phoneFromJson(const QJsonValue &value)
{
    const QJsonObject object = value.toObject();
    TrustedPhone phone;
    phone.name = object.value(QLatin1String("name")).toString();
    phone.credentialHash = object.value(QLatin1String("credentialSha256")).toString().toLatin1();
    phone.firstUse = QDateTime::fromString(object.value(QLatin1String("firstUse")).toString(), Qt::ISODate);
    phone.lastUse = QDateTime::fromString(object.value(QLatin1String("lastUse")).toString(), Qt::ISODate);
    if (!object.value(QLatin1String("name")).isString() || !isCredentialHash(phone.credentialHash)
        || !phone.firstUse.isValid() || !phone.lastUse.isValid())
        return std::nullopt;
    return phone;
}

QJsonObject phoneToJson(const TrustedPhone &phone)
{
    return {
        {QStringLiteral("name"), phone.name},
        {QStringLiteral("credentialSha256"), QString::fromLatin1(phone.credentialHash)},
        {QStringLiteral("firstUse"), phone.firstUse.toUTC().toString(Qt::ISODate)},
        {QStringLiteral("lastUse"), phone.lastUse.toUTC().toString(Qt::ISODate)},
    };
}

// Why the file cannot be believed, or nothing when its owner and mode are
// as this program leaves them. Anyone else who could write it could add a
// phone of their own.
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

TrustedPhoneFile::TrustedPhoneFile(QString path, std::function<QDateTime()> now)
    : m_path(std::move(path))
    , m_now(std::move(now))
{
}

std::vector<TrustedPhone> TrustedPhoneFile::read()
{
    const QFileInfo info(m_path);
    if (!info.exists() && !info.isSymLink())
        return {};
    if (const auto problem = untrustworthy(info)) {
        setAside(*problem);
        return {};
    }
    QFile file(m_path);
    if (!file.open(QIODevice::ReadOnly)) {
        setAside(QStringLiteral("cannot be read (%1)").arg(file.errorString()));
        return {};
    }
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &parseError);
    file.close();
    const QJsonObject root = document.object();
    if (parseError.error != QJsonParseError::NoError || !document.isObject()
        || root.value(QLatin1String("version")).toInt() != fileVersion
        || !root.value(QLatin1String("phones")).isArray()) {
        setAside(QStringLiteral("is damaged"));
        return {};
    }
    std::vector<TrustedPhone> phones;
    for (const QJsonValue &value : root.value(QLatin1String("phones")).toArray()) {
        const auto phone = phoneFromJson(value);
        if (!phone) {
            setAside(QStringLiteral("is damaged"));
            return {};
        }
        phones.push_back(*phone);
    }
    return phones;
}

bool TrustedPhoneFile::write(const std::vector<TrustedPhone> &phones)
{
    if (!m_mayWrite)
        return false;
    QJsonArray list;
    for (const TrustedPhone &phone : phones)
        list.append(phoneToJson(phone));
    const QJsonObject root{{QStringLiteral("version"), fileVersion}, {QStringLiteral("phones"), list}};

    QSaveFile file(m_path);
    // The mode is set before a byte is written, and the file only takes the
    // real name once complete, so nobody ever sees half a list.
    const bool written = file.open(QIODevice::WriteOnly)
                         && file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)
                         && file.write(QJsonDocument(root).toJson()) >= 0 && file.commit();
    if (!written)
        qCWarning(trustLog, "cannot save the trusted phones to %s (%s); changes last until Quillfern stops",
                  qPrintable(m_path), qPrintable(file.errorString()));
    return written;
}

void TrustedPhoneFile::setAside(const QString &problem)
{
    const QString aside = m_path + QStringLiteral(".damaged-") + m_now().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    if (QDir().rename(m_path, aside)) {
        qCWarning(trustLog,
                  "the trusted phones file %s %s; it was moved to %s and no phone is trusted until "
                  "the user trusts one again",
                  qPrintable(m_path), qPrintable(problem), qPrintable(aside));
        return;
    }
    m_mayWrite = false;
    qCWarning(trustLog,
              "the trusted phones file %s %s and cannot be moved aside; no phone is trusted, and "
              "none is remembered until it is removed",
              qPrintable(m_path), qPrintable(problem));
}

} // namespace quillfern::peer
