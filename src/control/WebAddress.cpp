#include "control/WebAddress.h"

#include <QChar>

namespace quillfern::control {

namespace {

// C0, DEL, C1, and the format characters that can reorder or hide what an
// address shows (bidi overrides, zero-width characters).
bool holdsControlCharacter(const QString &text)
{
    for (const QChar character : text) {
        const QChar::Category category = character.category();
        if (category == QChar::Other_Control || category == QChar::Other_Format || category == QChar::Separator_Line
            || category == QChar::Separator_Paragraph) {
            return true;
        }
    }
    return false;
}

} // namespace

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
    if (holdsControlCharacter(text)) {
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
