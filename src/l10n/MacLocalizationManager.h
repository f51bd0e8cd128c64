#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

#include <map>

namespace quillfern::l10n {

// Every text the user reads, in the one language chosen at start from the
// user's preferred languages, and the address of the help pages in that
// language.
class MacLocalizationManager {
public:
    // In the order the tables were written; the user's order decides which
    // one is taken.
    static const QStringList supportedLanguages;
    static constexpr const char *defaultLanguage = "en";

    // The instance of the process: the desktop's preferred languages, the
    // tables bundled with the application and the configured web site.
    static const MacLocalizationManager &shared();

    // `tableDirectory` holds one "<code>.json" table per language;
    // `websiteBaseURL` is scheme and host, without a trailing slash.
    MacLocalizationManager(const QStringList &preferredLanguages, const QString &tableDirectory,
                           QString websiteBaseURL);

    const QString &languageCode() const { return m_languageCode; }

    // The table's text for `key`, or `key` itself when the table lacks it.
    QString localizedString(const QString &key) const;

    // The text for `key` with its placeholder filled with `value`.
    QString localizedString(const QString &key, const QString &value) const;

    QUrl helpURL() const;

private:
    void loadStrings(const QString &tableDirectory);

    const QString m_languageCode;
    const QString m_websiteBaseURL;
    std::map<QString, QString> m_strings;
};

// The language a user gets for their preferred locales, in their order:
// the first whose language part is supported, else the default.
QString chooseLanguage(const QStringList &preferredLanguages);

// Puts `value` where `format` has its placeholder "%@". The value is
// inserted as it is, so a value that itself contains "%@" or "%1" stays
// literal.
QString fillPlaceholder(const QString &format, const QString &value);

} // namespace quillfern::l10n
