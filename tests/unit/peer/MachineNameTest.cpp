/*
 * Checks how a computer's display name is chosen: a usable PRETTY_HOSTNAME from machine-info text
 * first, then the host name, then the fixed word "Mac". The table-driven cases call
 * machineNameFrom with both sources given, so quoting and fallback rules are tested apart from the
 * system. The file tests call machineName with a path, where the host name comes from the running
 * machine.
 */
#include "peer/discovery/MachineName.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QSysInfo>
#include <QTemporaryDir>

#include <string>

namespace quillfern::peer {
namespace {

struct NameCase {
    const char *name;
    // Holds the contents of the file, not its path; empty bytes stand for a file that gave
    // nothing.
    QByteArray machineInfo;
    QString hostName;
    QString expected;
};

void PrintTo(const NameCase &nameCase, std::ostream *out)
{
    *out << nameCase.name;
}

class MachineNameChoice : public ::testing::TestWithParam<NameCase> {};

TEST_P(MachineNameChoice, PrefersThePrettyName)
{
    EXPECT_EQ(machineNameFrom(GetParam().machineInfo, GetParam().hostName), GetParam().expected);
}

const QString host = QStringLiteral("ada-thinkpad");

// Raw string literals let the backslashes reach the parser untouched. Inside double quotes a
// backslash before a quote, a backslash or a dollar sign is removed, but \n keeps both characters;
// single quotes keep every backslash. A value that is empty or just blanks counts as unset and
// gives way to the host name, while blanks inside an unquoted value stay and those around it go.
INSTANTIATE_TEST_SUITE_P(
    Cases, MachineNameChoice,
    ::testing::Values(
        NameCase{"doubleQuoted", "PRETTY_HOSTNAME=\"Ada's Laptop\"\nCHASSIS=laptop\n", host,
                 QStringLiteral("Ada's Laptop")},
        NameCase{"doubleQuotedEscapes", R"(PRETTY_HOSTNAME="The \"Big\" One \\ \$5 \n")", host,
                 QStringLiteral(R"(The "Big" One \ $5 \n)")},
        NameCase{"singleQuotedTakenAsWritten", R"(PRETTY_HOSTNAME='Büro \ PC')", host, QStringLiteral(R"(Büro \ PC)")},
        NameCase{"unquotedKeepsInnerBlanks", "  PRETTY_HOSTNAME = Work  Station \t\n", host,
                 QStringLiteral("Work  Station")},
        NameCase{"unquotedEscapes", R"(PRETTY_HOSTNAME=Lab\ \"7\")", host, QStringLiteral(R"(Lab "7")")},
        NameCase{"laterAssignmentWins", "PRETTY_HOSTNAME=Old\nPRETTY_HOSTNAME=New\n", host, QStringLiteral("New")},
        NameCase{"emptyPrettyName", "PRETTY_HOSTNAME=\n", host, host},
        NameCase{"emptyQuotedPrettyName", "PRETTY_HOSTNAME=\"\"\n", host, host},
        NameCase{"blankPrettyName", "PRETTY_HOSTNAME=\"   \"\n", host, host},
        NameCase{"commentedOut", "# PRETTY_HOSTNAME=Old\n;PRETTY_HOSTNAME=Older\n", host, host},
        NameCase{"similarKeyIgnored", "PRETTY_HOSTNAME_OLD=Old\nICON_NAME=computer-laptop\n", host, host},
        NameCase{"noFileContents", QByteArray(), host, host},
        NameCase{"nothingKnown", QByteArray(), QString(), QStringLiteral("Mac")}),
    [](const ::testing::TestParamInfo<NameCase> &info) { return std::string(info.param.name); });

TEST(MachineNameFile, ReadsThePrettyNameAtTheGivenPath)
{
    QTemporaryDir directory;
    ASSERT_TRUE(directory.isValid());
    QFile machineInfo(directory.filePath(QStringLiteral("machine-info")));
    ASSERT_TRUE(machineInfo.open(QIODevice::WriteOnly));
    // The curly apostrophe takes several bytes in UTF-8, so this also checks that the file is
    // decoded as UTF-8.
    machineInfo.write("PRETTY_HOSTNAME=\"Grace’s Desk\"\n");
    machineInfo.close();

    EXPECT_EQ(machineName(machineInfo.fileName()), QStringLiteral("Grace’s Desk"));
}

TEST(MachineNameFile, MissingFileFallsBackToTheHostname)
{
    QTemporaryDir directory;
    ASSERT_TRUE(directory.isValid());
    const QString hostName = QSysInfo::machineHostName();

    // No file was created in the directory, so the path is sure to be missing. The expected name
    // is worked out from the running machine, including the case where it has no host name.
    EXPECT_EQ(machineName(directory.filePath(QStringLiteral("machine-info"))),
              hostName.isEmpty() ? QStringLiteral("Mac") : hostName);
}

} // namespace
} // namespace quillfern::peer
