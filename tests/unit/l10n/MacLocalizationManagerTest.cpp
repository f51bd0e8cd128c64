#include "control/InputPermission.h"
#include "l10n/MacLocalizationManager.h"

#include <gtest/gtest.h>

#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <nlohmann/json.hpp>

#include <set>

namespace quillfern::l10n {
namespace {

// The ":/" prefix is a Qt resource path, so these tables must be linked into the test program.
const QString bundledTables = QStringLiteral(":/l10n");
const QString website = QStringLiteral("https://quillfern.example");

struct LanguageCase {
    QStringList preferred;
    QString expected;
};

class LanguageChoice : public ::testing::TestWithParam<LanguageCase> {};

TEST_P(LanguageChoice, FollowsTheUsersOrderAndFallsBackToEnglish)
{
    EXPECT_EQ(chooseLanguage(GetParam().preferred), GetParam().expected);
}

// The part before the first "-" or "_" decides: "zh-Hant-TW" gives "zh" and "ja_JP.UTF-8" gives
// "ja". "C" and the empty part of "-FR" match nothing, so the next entry is tried. Case counts,
// which is why "FR-fr" ends at English.
INSTANTIATE_TEST_SUITE_P(PreferredLanguages, LanguageChoice,
                         ::testing::Values(
                             // nb is not offered; the user's next choice wins over the table's order.
                             LanguageCase{{"nb-NO", "de-DE", "fr-FR"}, "de"}, LanguageCase{{"pt-BR"}, "pt"},
                             LanguageCase{{"zh-Hant-TW"}, "zh"}, LanguageCase{{"ko-KR"}, "en"},
                             LanguageCase{{"ja_JP.UTF-8"}, "ja"}, LanguageCase{{"C", "it"}, "it"},
                             LanguageCase{{"-FR", "es-ES"}, "es"}, LanguageCase{{"FR-fr"}, "en"},
                             LanguageCase{{}, "en"}));

// A table directory of the test's own making.
class TableFixture : public ::testing::Test {
protected:
    // The code is the short one, "fr" rather than "fr-FR", as it becomes the file name. The file
    // is closed on return, so the content is on disk before a manager looks for it.
    void writeTable(const QString &code, const QByteArray &content)
    {
        QFile file(m_dir.filePath(code + QStringLiteral(".json")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    }

    MacLocalizationManager manager(const QString &language) const
    {
        return MacLocalizationManager({language}, m_dir.path(), website);
    }

    // Each test gets a fresh directory, removed with the fixture, so no table is left over for
    // another test.
    QTemporaryDir m_dir;
};

struct TableCase {
    const char *name;
    QByteArray content;
    // The text "menu.help" reads with this table.
    QString helpText;
};

// Adds only the parameter interface, since TableFixture already derives from Test and
// TestWithParam would bring in a second Test base.
class TableLoading : public TableFixture, public ::testing::WithParamInterface<TableCase> {};

TEST_P(TableLoading, TakesTheTableWholeOrShowsKeys)
{
    writeTable(QStringLiteral("fr"), GetParam().content);
    EXPECT_EQ(manager(QStringLiteral("fr-FR")).localizedString(QStringLiteral("menu.help")), GetParam().helpText);
}

// One value that is not a string discards the good ones too: with "count": 3 in the table,
// "menu.help" reads as its own key instead of "Aide".
INSTANTIATE_TEST_SUITE_P(
    Tables, TableLoading,
    ::testing::Values(TableCase{"Strings", R"({"menu.help": "Aide", "menu.quit": "Quitter"})", "Aide"},
                      TableCase{"NumericValueVoidsTheTable", R"({"menu.help": "Aide", "count": 3})", "menu.help"},
                      TableCase{"NestedObjectVoidsTheTable", R"({"menu.help": "Aide", "menu": {}})", "menu.help"},
                      TableCase{"NullValueVoidsTheTable", R"({"menu.help": "Aide", "x": null})", "menu.help"},
                      TableCase{"TopLevelArray", R"(["menu.help", "Aide"])", "menu.help"},
                      TableCase{"NotJson", "menu.help = Aide", "menu.help"},
                      TableCase{"TruncatedJson", R"({"menu.help": "Aide")", "menu.help"},
                      TableCase{"Empty", "", "menu.help"},
                      TableCase{"KeyMissingFromTheTable", R"({"menu.quit": "Quitter"})", "menu.help"},
                      TableCase{"LastDuplicateWins", R"({"menu.help": "A", "menu.help": "Aide"})", "Aide"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(TableFixture, MissingTableShowsKeysWithoutFallingBackToEnglish)
{
    // The English table is there to show that it is not used: German has no file, and the key
    // appears rather than "Help".
    writeTable(QStringLiteral("en"), R"({"menu.help": "Help"})");
    const MacLocalizationManager german = manager(QStringLiteral("de-DE"));
    EXPECT_EQ(german.languageCode(), QStringLiteral("de"));
    EXPECT_EQ(german.localizedString(QStringLiteral("menu.help")), QStringLiteral("menu.help"));
}

TEST_F(TableFixture, PlaceholderTakesTheValueLiterally)
{
    writeTable(QStringLiteral("en"), R"({"status.visible": "Visible as %@."})");
    const MacLocalizationManager english = manager(QStringLiteral("en"));
    // The value itself contains "%1" and "%@". Both must survive, so the inserted text may not be
    // searched for placeholders again.
    EXPECT_EQ(english.localizedString(QStringLiteral("status.visible"), QStringLiteral("Desk %1 %@")),
              QStringLiteral("Visible as Desk %1 %@."));
    // Without a text the key stands in, and it has no placeholder to fill.
    EXPECT_EQ(english.localizedString(QStringLiteral("status.waiting"), QStringLiteral("Desk")),
              QStringLiteral("status.waiting"));
}

TEST(HelpAddress, EnglishHasNoLanguageInThePath)
{
    // Korean is not offered, so it falls back to English and its address has no language part
    // either.
    const std::pair<const char *, const char *> cases[] = {
        {"en-US", "https://quillfern.example/help"},
        {"de-DE", "https://quillfern.example/de/help"},
        {"ja-JP", "https://quillfern.example/ja/help"},
        {"ko-KR", "https://quillfern.example/help"},
    };
    for (const auto &[language, address] : cases) {
        const MacLocalizationManager manager({QString::fromLatin1(language)}, bundledTables, website);
        EXPECT_EQ(manager.helpURL(), QUrl(QString::fromLatin1(address))) << language;
        EXPECT_TRUE(manager.helpURL().isValid()) << language;
    }
}

// Every key the program asks for, found in its sources, so that a new text
// cannot ship without being translated; the reasons why input cannot be
// injected are asked for by a key built at run time, so they come from
// their own table.
std::set<QString> keysUsedByTheProgram()
{
    static const QRegularExpression lookup(
        QStringLiteral(R"re(localizedString\((?:QStringLiteral\()?"([a-z]+(?:\.[a-z]+)+)")re"));
    std::set<QString> keys;
    QDirIterator files(QStringLiteral(QUILLFERN_SOURCE_DIR "/src"), {"*.cpp", "*.h", "*.qml"}, QDir::Files,
                       QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile file(files.next());
        EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << file.fileName().toStdString();
        const QString source = QString::fromUtf8(file.readAll());
        for (auto match = lookup.globalMatch(source); match.hasNext();) {
            keys.insert(match.next().captured(1));
        }
    }
    for (const char *refusal : control::refusalTexts::all) {
        keys.insert(QString::fromLatin1(refusal) + QStringLiteral(".title"));
        keys.insert(QString::fromLatin1(refusal) + QStringLiteral(".body"));
    }
    for (const char *limitation : control::limitationTexts::all) {
        keys.insert(QString::fromLatin1(limitation) + QStringLiteral(".title"));
        keys.insert(QString::fromLatin1(limitation) + QStringLiteral(".body"));
    }
    return keys;
}

nlohmann::json bundledTable(const QString &code)
{
    QFile file(bundledTables + QLatin1Char('/') + code + QStringLiteral(".json"));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << code.toStdString();
    const QByteArray content = file.readAll();
    // With exceptions turned off, broken JSON gives a discarded value, which the caller's
    // is_object() check reports as a failure.
    return nlohmann::json::parse(content.begin(), content.end(), nullptr, false);
}

TEST(BundledTables, EveryLanguageTranslatesEveryKeyTheProgramUses)
{
    const std::set<QString> keys = keysUsedByTheProgram();
    // The panel, the alert, the prompt: if the scan finds fewer, it is broken.
    ASSERT_TRUE(keys.contains(QStringLiteral("status.visible")));
    ASSERT_TRUE(keys.contains(QStringLiteral("update.quit")));
    ASSERT_TRUE(keys.contains(QStringLiteral("invitation.allow")));
    ASSERT_TRUE(keys.contains(QStringLiteral("input.action.ask")));

    const nlohmann::json english = bundledTable(QStringLiteral("en"));
    for (const QString &code : MacLocalizationManager::supportedLanguages) {
        const nlohmann::json table = bundledTable(code);
        ASSERT_TRUE(table.is_object()) << code.toStdString();
        const MacLocalizationManager manager({code}, bundledTables, website);
        int sameAsEnglish = 0;
        for (const QString &key : keys) {
            const std::string name = key.toStdString();
            SCOPED_TRACE(code.toStdString() + " " + name);
            // Has to come before the lookups below: indexing a const table needs the key to exist,
            // and the manager would return the key itself for a missing text, which would pass as
            // not blank.
            ASSERT_TRUE(table.contains(name));
            ASSERT_TRUE(table[name].is_string());
            const QString text = manager.localizedString(key);
            EXPECT_FALSE(text.trimmed().isEmpty());
            // A translation must have a placeholder exactly when English has one; otherwise the
            // value would be dropped, or "%@" would be shown where nothing fills it.
            EXPECT_EQ(text.contains(QStringLiteral("%@")),
                      english[name].get<std::string>().find("%@") != std::string::npos);
            // Adds 1 for each text equal to the English one. English itself is left out, as it
            // would match everywhere. The limit is a fifth, rounded down: with 64 keys, up to 12
            // may match.
            sameAsEnglish += code != QStringLiteral("en") && table[name] == english[name];
        }
        // A few texts may rightly match English (a product name), not most.
        EXPECT_LE(sameAsEnglish, static_cast<int>(keys.size()) / 5) << code.toStdString();
    }
}

TEST(BundledTables, HoldNoKeyTheProgramNeverAsksFor)
{
    // The reverse of the test above; together they require each table to hold exactly the keys in
    // use. A key asked for in a form the source scan does not recognise is reported here as
    // unused.
    const std::set<QString> used = keysUsedByTheProgram();
    for (const QString &code : MacLocalizationManager::supportedLanguages) {
        const nlohmann::json table = bundledTable(code);
        for (const auto &[key, value] : table.items()) {
            EXPECT_TRUE(used.contains(QString::fromStdString(key))) << code.toStdString() << " " << key;
        }
    }
}

} // namespace
} // namespace quillfern::l10n
