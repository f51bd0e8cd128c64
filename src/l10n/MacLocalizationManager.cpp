#include "l10n/MacLocalizationManager.h"

#include <QFile>
#include <QLocale>
#include <QRegularExpression>

#include <nlohmann/json.hpp>

namespace quillfern::l10n {

const QStringList MacLocalizationManager::supportedLanguages = {
    QStringLiteral("en"), QStringLiteral("fr"), QStringLiteral("de"), QStringLiteral("es"), QStringLiteral("it"),
    QStringLiteral("pt"), QStringLiteral("hi"), QStringLiteral("zh"), QStringLiteral("ja"),
};

namespace {

// "zh-Hant-TW" and "pt_BR" both name their language first.
QString languagePart(const QString &localeIdentifier)
{
    const qsizetype end = localeIdentifier.indexOf(QRegularExpression(QStringLiteral("[-_.@]")));
    return end < 0 ? localeIdentifier : localeIdentifier.left(end);
}

} // namespace

QString chooseLanguage(const QStringList &preferredLanguages)
{
    for (const QString &identifier : preferredLanguages) {
        const QString code = languagePart(identifier);
        if (!code.isEmpty() && MacLocalizationManager::supportedLanguages.contains(code, Qt::CaseSensitive)) {
            return code;
        }
    }
    return QString::fromLatin1(MacLocalizationManager::defaultLanguage);
}

QString fillPlaceholder(const QString &format, const QString &value)
{
    static const QString placeholder = QStringLiteral("%@");
    const qsizetype at = format.indexOf(placeholder);
    if (at < 0) {
        return format;
    }
    return format.left(at) + value + format.mid(at + placeholder.size());
}

const MacLocalizationManager &MacLocalizationManager::shared()
{
    static const MacLocalizationManager instance(QLocale::system().uiLanguages(), QStringLiteral(":/l10n"),
                                                 QStringLiteral(QUILLFERN_WEBSITE_BASE_URL));
    return instance;
}

MacLocalizationManager::MacLocalizationManager(const QStringList &preferredLanguages, const QString &tableDirectory,
                                               QString websiteBaseURL)
    : m_languageCode(chooseLanguage(preferredLanguages))
    , m_websiteBaseURL(std::move(websiteBaseURL))
{
    loadStrings(tableDirectory);
}

QString MacLocalizationManager::localizedString(const QString &key) const
{
    const auto found = m_strings.find(key);
    return found == m_strings.end() ? key : found->second;
}

QString MacLocalizationManager::localizedString(const QString &key, const QString &value) const
{
    return fillPlaceholder(localizedString(key), value);
}

QUrl MacLocalizationManager::helpURL() const
{
    const QString path = m_languageCode == QLatin1String(defaultLanguage)
                             ? QStringLiteral("/help")
                             : QStringLiteral("/%1/help").arg(m_languageCode);
    return QUrl(m_websiteBaseURL + path);
}

// A table is taken whole or not at all: one text of the wrong type voids it,
// and every text then shows its key.
void MacLocalizationManager::loadStrings(const QString &tableDirectory)
{
    QFile file(tableDirectory + QLatin1Char('/') + m_languageCode + QStringLiteral(".json"));
    if (!file.open(QIODevice::ReadOnly)) {
        return;
    }
    const QByteArray content = file.readAll();
    const nlohmann::json table = nlohmann::json::parse(content.begin(), content.end(), nullptr, false);
    if (!table.is_object()) {
        return;
    }
    std::map<QString, QString> strings;
    for (const auto &[key, value] : table.items()) {
        if (!value.is_string()) {
            return;
        }
        strings.insert_or_assign(QString::fromStdString(key), QString::fromStdString(value.get<std::string>()));
    }
    m_strings = std::move(strings);
}

} // namespace quillfern::l10n
