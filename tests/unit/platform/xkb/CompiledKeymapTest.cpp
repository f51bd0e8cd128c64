#include "platform/linux/xkb/CompiledKeymap.h"
#include "platform/linux/xkb/KeymapLayout.h"
#include "platform/linux/xkb/XkbRuleNames.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <map>

namespace quillfern::platform::xkb {

// Found by argument-dependent lookup, so it lives beside the type.
void PrintTo(const XkbRuleNames &names, std::ostream *out);
void PrintTo(const XkbRuleNames &names, std::ostream *out)
{
    *out << "rules \"" << names.rules.toStdString() << "\" model \"" << names.model.toStdString() << "\" layout \""
         << names.layout.toStdString() << "\" variant \"" << names.variant.toStdString() << "\" options \""
         << names.options.toStdString() << "\"";
}

namespace testing {
namespace {

// Writes /etc/default/keyboard's stand-in for one test.
class KeyboardFile {
public:
    explicit KeyboardFile(const char *contents)
    {
        if (contents == nullptr) {
            return;
        }
        QFile file(path());
        if (!file.open(QIODevice::WriteOnly) || file.write(contents) < 0) {
            ADD_FAILURE() << "cannot write " << path().toStdString();
        }
    }

    QString path() const { return m_directory.filePath(QStringLiteral("keyboard")); }

private:
    QTemporaryDir m_directory;
};

QProcessEnvironment environmentOf(const std::map<QString, QString> &variables)
{
    QProcessEnvironment environment;
    for (const auto &[name, value] : variables) {
        environment.insert(name, value);
    }
    return environment;
}

constexpr const char *debianFile = R"(# KEYBOARD CONFIGURATION FILE

# Consult the keyboard(5) manual page.

XKBMODEL="pc105"
XKBLAYOUT="fr"
XKBVARIANT="oss"
XKBOPTIONS="compose:ralt"

BACKSPACE="guess"
)";

struct NamesCase {
    const char *name;
    std::map<QString, QString> environment;
    // Null when there is no file.
    const char *file;
    XkbRuleNames expected;
};

void PrintTo(const NamesCase &value, std::ostream *out)
{
    *out << value.name;
}

class RuleNamesTest : public ::testing::TestWithParam<NamesCase> {};

TEST_P(RuleNamesTest, ReadsTheEnvironmentThenTheKeyboardFileNameByName)
{
    const KeyboardFile file(GetParam().file);
    EXPECT_EQ(readRuleNames(environmentOf(GetParam().environment), file.path()), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Sources, RuleNamesTest,
    ::testing::Values(NamesCase{"nothingLeavesTheDefaults", {}, nullptr, {}},
                      NamesCase{"debianFile", {}, debianFile, {{}, "pc105", "fr", "oss", "compose:ralt"}},
                      NamesCase{"environmentAlone",
                                {{"XKB_DEFAULT_RULES", "evdev"},
                                 {"XKB_DEFAULT_MODEL", "pc104"},
                                 {"XKB_DEFAULT_LAYOUT", "de"},
                                 {"XKB_DEFAULT_VARIANT", "nodeadkeys"},
                                 {"XKB_DEFAULT_OPTIONS", "ctrl:nocaps"}},
                                nullptr,
                                {"evdev", "pc104", "de", "nodeadkeys", "ctrl:nocaps"}},
                      // The file's variant belongs to the file's layout, not to the
                      // environment's.
                      NamesCase{"environmentLayoutComesWithItsOwnVariant",
                                {{"XKB_DEFAULT_LAYOUT", "de"}},
                                debianFile,
                                {{}, "pc105", "de", {}, "compose:ralt"}},
                      NamesCase{"fileFillsWhatTheEnvironmentLeaves",
                                {{"XKB_DEFAULT_OPTIONS", "ctrl:nocaps"}, {"XKB_DEFAULT_VARIANT", "nodeadkeys"}},
                                debianFile,
                                {{}, "pc105", "fr", "oss", "ctrl:nocaps"}},
                      NamesCase{"variantWithoutALayoutIsDropped", {}, "XKBVARIANT=\"bepo\"\n", {}},
                      // Read as text, never run: nothing after the value counts.
                      NamesCase{"quotingForms",
                                {},
                                "XKBMODEL=pc104 # the office keyboard\n"
                                "XKBLAYOUT='us' ; touch /tmp/owned\n"
                                "XKBVARIANT=\"intl\n"
                                "  XKBOPTIONS=\"grp:alt_shift_toggle,compose:menu\"  \n"
                                "#XKBLAYOUT=\"de\"\n"
                                "=\"orphan\"\n",
                                {{}, "pc104", "us", {}, "grp:alt_shift_toggle,compose:menu"}}),
    [](const auto &info) { return std::string(info.param.name); });

// ---- The layout compiled from those names ----

TEST(KeymapLayoutTest, TextForKeyFollowsALayoutReadFromTheKeyboardFile)
{
    const KeyboardFile file(debianFile);
    CompiledKeymap keymap(readRuleNames(QProcessEnvironment(), file.path()));
    ASSERT_TRUE(keymap.isValid());
    KeymapLayout layout(keymap);
    constexpr std::uint16_t usA = 0x00;
    constexpr std::uint16_t usQ = 0x0C;
    constexpr std::uint16_t us2 = 0x13;
    EXPECT_EQ(layout.textForKey(usA), QStringLiteral("q"));
    EXPECT_EQ(layout.textForKey(usQ), QStringLiteral("a"));
    EXPECT_EQ(layout.textForKey(us2), QString::fromUtf8("é"));
}

TEST(KeymapLayoutTest, TextForKeyFollowsALayoutFromTheEnvironment)
{
    const KeyboardFile file(debianFile);
    CompiledKeymap keymap(readRuleNames(environmentOf({{"XKB_DEFAULT_LAYOUT", "de"}}), file.path()));
    ASSERT_TRUE(keymap.isValid());
    KeymapLayout layout(keymap);
    constexpr std::uint16_t usY = 0x10;
    EXPECT_EQ(layout.textForKey(usY), QStringLiteral("z"));
}

TEST(KeymapLayoutTest, TextForKeyIsEmptyForModifiersUnknownKeysAndALayoutThatDoesNotCompile)
{
    CompiledKeymap us(XkbRuleNames{{}, {}, QStringLiteral("us"), {}, {}});
    KeymapLayout layout(us);
    constexpr std::uint16_t shift = 0x38;
    constexpr std::uint16_t unassigned = 0x34;
    EXPECT_EQ(layout.textForKey(shift), QString());
    EXPECT_EQ(layout.textForKey(unassigned), QString());

    CompiledKeymap missing(XkbRuleNames{{}, {}, QStringLiteral("no-such-layout"), {}, {}});
    KeymapLayout missingLayout(missing);
    EXPECT_EQ(missingLayout.textForKey(0x00), QString());
}

} // namespace
} // namespace testing
} // namespace quillfern::platform::xkb
