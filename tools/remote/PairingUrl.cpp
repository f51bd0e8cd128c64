#include "PairingUrl.h"

#include <QUrl>
#include <QUrlQuery>

namespace quillfern::remote {

std::optional<PairingUrl> parsePairingUrl(const QString &text, QString *error)
{
    const QUrl url(text.trimmed(), QUrl::StrictMode);
    const auto mistake = [&](const QString &why) {
        *error = QStringLiteral("--pair needs the address from the desktop's code, "
                                "https://HOST:PORT/#pair=SECRET: %1")
                     .arg(why);
        return std::nullopt;
    };
    if (!url.isValid() || url.scheme() != QLatin1String("https"))
        return mistake(QStringLiteral("it is not an https address"));
    if (url.host().isEmpty())
        return mistake(QStringLiteral("it names no host"));
    if (url.port() <= 0)
        return mistake(QStringLiteral("it names no port"));
    // The first of each name counts, as it does for the desktop.
    const QString secret =
        QUrlQuery(url.fragment(QUrl::FullyEncoded)).queryItemValue(QStringLiteral("pair"), QUrl::FullyDecoded);
    if (secret.isEmpty())
        return mistake(QStringLiteral("it carries no pairing secret (#pair=...)"));
    return PairingUrl{url.host(), static_cast<quint16>(url.port()), secret};
}

} // namespace quillfern::remote
