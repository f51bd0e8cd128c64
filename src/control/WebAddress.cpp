#include "control/WebAddress.h"

#include "protocol/HiddenCharacters.h"

namespace quillfern::control {

QString addressRefusalName(AddressRefusal refusal)
{
    switch (refusal) {
    case AddressRefusal::noAddress:
        return QStringLiteral("noAddress");
    case AddressRefusal::tooLong:
        return QStringLiteral("tooLong");
    case AddressRefusal::controlCharacter:
        return QStringLiteral("controlCharacter");
    case AddressRefusal::notWebAddress:
        return QStringLiteral("notWebAddress");
    }
    return {};
}

std::variant<QUrl, AddressRefusal> readWebAddress(const QString &text)
{
    if (text.isEmpty()) {
        return AddressRefusal::noAddress;
    }
    if (text.toUtf8().size() > maximumWebAddressBytes) {
        return AddressRefusal::tooLong;
    }
    if (protocol::holdsHiddenCharacter(text)) {
        return AddressRefusal::controlCharacter;
    }
    const QUrl url(text, QUrl::StrictMode);
    const QString scheme = url.scheme();
    if (!url.isValid() || (scheme != QLatin1String("https") && scheme != QLatin1String("http")) || url.host().isEmpty()
        || !url.userInfo().isEmpty() || text.contains(QLatin1Char(' '))) {
        return AddressRefusal::notWebAddress;
    }
    return url;
}

} // namespace quillfern::control
