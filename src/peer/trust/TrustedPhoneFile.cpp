#include "peer/trust/TrustedPhoneFile.h"

#include "peer/trust/TrustLog.h"

#include <QJsonArray>
#include <QJsonObject>

#include <algorithm>
#include <optional>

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

} // namespace

TrustedPhoneFile::TrustedPhoneFile(QString path, std::function<QDateTime()> now)
    : m_file(std::move(path), std::move(now), trustLog,
             {QStringLiteral("the trusted phones file"),
              QStringLiteral("no phone is trusted until the user trusts one again"),
              QStringLiteral("no phone is trusted, and none is remembered until it is removed"),
              QStringLiteral("changes last until Quillfern stops")})
{
}

std::vector<TrustedPhone> TrustedPhoneFile::read()
{
    const std::optional<QJsonObject> root = m_file.read();
    if (!root)
        return {};
    if (root->value(QLatin1String("version")).toInt() != fileVersion
        || !root->value(QLatin1String("phones")).isArray()) {
        m_file.setAside(QStringLiteral("is damaged"));
        return {};
    }
    std::vector<TrustedPhone> phones;
    for (const QJsonValue &value : root->value(QLatin1String("phones")).toArray()) {
        const auto phone = phoneFromJson(value);
        if (!phone) {
            m_file.setAside(QStringLiteral("is damaged"));
            return {};
        }
        phones.push_back(*phone);
    }
    return phones;
}

bool TrustedPhoneFile::write(const std::vector<TrustedPhone> &phones)
{
    QJsonArray list;
    for (const TrustedPhone &phone : phones)
        list.append(phoneToJson(phone));
    return m_file.write({{QStringLiteral("version"), fileVersion}, {QStringLiteral("phones"), list}});
}

} // namespace quillfern::peer
