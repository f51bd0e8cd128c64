#include "peer/trust/TrustedPhones.h"

#include "peer/trust/SecretText.h"

#include <QCryptographicHash>
#include <QVariantMap>

#include <algorithm>

namespace quillfern::peer {

namespace {

// "qf1.<desktop tag>.<secret>": the tag tells a credential of this desktop
// that it no longer knows from one of another desktop, which is no
// credential here at all.
const QByteArray credentialScheme = QByteArrayLiteral("qf1");
constexpr int credentialSecretBytes = 32;
constexpr qsizetype desktopTagLength = 16;

QByteArray credentialHash(QByteArrayView credential)
{
    return QCryptographicHash::hash(credential, QCryptographicHash::Sha256).toHex();
}

// What the panel and the listener call a phone: enough of its hash to be
// unique among a user's phones, and nothing a phone could present.
QString phoneIdOf(const TrustedPhone &phone)
{
    return QString::fromLatin1(phone.credentialHash.left(16));
}

} // namespace

TrustedPhones::TrustedPhones(TrustedPhoneFile file, std::function<QString()> certificateFingerprint,
                             std::function<QDateTime()> now, QObject *parent)
    : QObject(parent)
    , m_file(std::move(file))
    , m_certificateFingerprint(std::move(certificateFingerprint))
    , m_now(std::move(now))
    , m_phones(m_file.read())
{
}

QByteArray TrustedPhones::desktopTag() const
{
    return m_certificateFingerprint().toLatin1().replace(':', QByteArray()).toLower().left(desktopTagLength);
}

TrustedPhones::Recognition TrustedPhones::recognise(const QString &credential)
{
    const QByteArray bytes = credential.toLatin1();
    const QList<QByteArray> parts = bytes.split('.');
    if (parts.size() != 3 || parts[0] != credentialScheme || parts[1] != desktopTag())
        return {};
    const QByteArray hash = credentialHash(bytes);
    // Every entry is compared, in time that does not depend on where a
    // match is, so timing says nothing about which hashes are kept.
    TrustedPhone *match = nullptr;
    for (TrustedPhone &phone : m_phones) {
        if (equalInConstantTime(phone.credentialHash, hash))
            match = &phone;
    }
    if (!match)
        return {Standing::forgotten, {}, {}};
    match->lastUse = m_now();
    const Recognition recognition{Standing::trusted, phoneIdOf(*match), match->name};
    save();
    return recognition;
}

TrustedPhones::Issued TrustedPhones::remember(const QString &name)
{
    const QByteArray credential = credentialScheme + '.' + desktopTag() + '.' + randomSecretText(credentialSecretBytes);
    const QDateTime now = m_now();
    const TrustedPhone phone{name, credentialHash(credential), now, now};
    m_phones.push_back(phone);
    save();
    return {phoneIdOf(phone), QString::fromLatin1(credential)};
}

void TrustedPhones::forget(const QString &phoneId)
{
    const auto erased =
        std::erase_if(m_phones, [&phoneId](const TrustedPhone &phone) { return phoneIdOf(phone) == phoneId; });
    if (erased == 0)
        return;
    save();
    emit forgotten(phoneId);
}

QVariantList TrustedPhones::phonesValue() const
{
    std::vector<const TrustedPhone *> byLastUse;
    for (const TrustedPhone &phone : m_phones)
        byLastUse.push_back(&phone);
    std::stable_sort(byLastUse.begin(), byLastUse.end(),
                     [](const TrustedPhone *a, const TrustedPhone *b) { return a->lastUse > b->lastUse; });
    QVariantList list;
    for (const TrustedPhone *phone : byLastUse) {
        list.append(QVariantMap{
            {QStringLiteral("id"), phoneIdOf(*phone)},
            {QStringLiteral("name"), phone->name},
            {QStringLiteral("firstUse"), phone->firstUse},
            {QStringLiteral("lastUse"), phone->lastUse},
        });
    }
    return list;
}

void TrustedPhones::save()
{
    m_file.write(m_phones);
    emit phonesChanged();
}

} // namespace quillfern::peer
