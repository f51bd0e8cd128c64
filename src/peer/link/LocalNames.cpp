#include "peer/link/LocalNames.h"

#include <QNetworkInterface>
#include <QSysInfo>

#include <algorithm>
#include <optional>

namespace quillfern::peer {

namespace {

// RFC 3986: a port is any run of digits, even an empty one.
bool isPortSuffix(QByteArrayView text)
{
    return text.startsWith(':')
           && std::all_of(text.begin() + 1, text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The host part of a Host value, an IPv6 literal keeping its brackets;
// nullopt when what follows it is not a port.
std::optional<QByteArrayView> hostPart(QByteArrayView host)
{
    const qsizetype end = host.startsWith('[') ? host.indexOf(']') + 1 : host.indexOf(':');
    if (end == 0)
        return std::nullopt;
    if (end < 0)
        return host;
    const QByteArrayView rest = host.sliced(end);
    if (!rest.isEmpty() && !isPortSuffix(rest))
        return std::nullopt;
    return host.first(end);
}

std::optional<QHostAddress> addressLiteral(QByteArrayView hostPart)
{
    QHostAddress address;
    if (hostPart.startsWith('[')) {
        QByteArrayView literal = hostPart.sliced(1, hostPart.size() - 2);
        // A zone (fe80::1%25eth0) says which interface the client used, not
        // which machine it means.
        if (const qsizetype zone = literal.indexOf('%'); zone >= 0)
            literal = literal.first(zone);
        if (address.setAddress(QString::fromLatin1(literal)) && address.protocol() == QAbstractSocket::IPv6Protocol)
            return address;
        return std::nullopt;
    }
    if (address.setAddress(QString::fromLatin1(hostPart)) && address.protocol() == QAbstractSocket::IPv4Protocol)
        return address;
    return std::nullopt;
}

bool isOneOf(const QHostAddress &address, const QList<QHostAddress> &addresses)
{
    return std::any_of(addresses.begin(), addresses.end(), [&](QHostAddress candidate) {
        candidate.setScopeId({});
        return candidate.isEqual(address, QHostAddress::ConvertV4MappedToIPv4);
    });
}

bool isOneOf(const QString &name, const QStringList &names)
{
    return std::any_of(names.begin(), names.end(),
                       [&](const QString &candidate) { return name.compare(candidate, Qt::CaseInsensitive) == 0; });
}

QStringList namesOf(const LocalNames &names)
{
    QStringList result{QStringLiteral("localhost")};
    if (!names.hostName.isEmpty())
        result << names.hostName << names.hostName.section(QLatin1Char('.'), 0, 0) + QStringLiteral(".local");
    return result;
}

} // namespace

LocalNames currentLocalNames()
{
    return {QNetworkInterface::allAddresses(), QSysInfo::machineHostName()};
}

bool namesThisMachine(QByteArrayView host, const LocalNames &names)
{
    const auto part = hostPart(host);
    if (!part)
        return false;
    if (const auto address = addressLiteral(*part))
        return isOneOf(*address, names.addresses);
    if (part->startsWith('['))
        return false;
    QString name = QString::fromUtf8(*part);
    if (name.endsWith(QLatin1Char('.')))
        name.chop(1);
    return !name.isEmpty() && isOneOf(name, namesOf(names));
}

} // namespace quillfern::peer
