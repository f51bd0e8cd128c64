/*
 * Checks that fitInstanceName shortens a name to at most maxInstanceNameBytes of UTF-8 without
 * cutting through anything a reader sees as one character. Each case gives an input and the exact
 * text that must survive, and the shared test body also measures the encoded result.
 */
#include "peer/discovery/InstanceName.h"

#include <gtest/gtest.h>

#include <string>

namespace quillfern::peer {
namespace {

struct CutCase {
    const char *name;
    QString input;
    QString expected;
};

void PrintTo(const CutCase &cutCase, std::ostream *out)
{
    *out << cutCase.name;
}

class InstanceNameCut : public ::testing::TestWithParam<CutCase> {};

TEST_P(InstanceNameCut, FitsSixtyThreeBytesAtACharacterBoundary)
{
    const QString fitted = fitInstanceName(GetParam().input);
    EXPECT_EQ(fitted, GetParam().expected);
    // The limit counts UTF-8 bytes, not QString's UTF-16 units, so the result is encoded before it
    // is measured.
    EXPECT_LE(fitted.toUtf8().size(), maxInstanceNameBytes);
}

// Sixty one-byte letters leave exactly three bytes, which puts the cut inside whatever a case
// appends.
const QString a60 = QString(60, QLatin1Char('a'));

// Forty two-byte letters take 80 bytes; 31 of them take 62 and a 32nd would make 64, so one byte
// stays unused. In "be" plus a combining accent, the plain e would still fit at 62 bytes, but the
// accent would bring it to 64, so letter and accent are dropped together.
INSTANTIATE_TEST_SUITE_P(
    Cases, InstanceNameCut,
    ::testing::Values(CutCase{"shortUnchanged", QStringLiteral("Ada's Laptop"), QStringLiteral("Ada's Laptop")},
                      CutCase{"exactlySixtyThreeBytes", a60 + QStringLiteral("bcd"), a60 + QStringLiteral("bcd")},
                      CutCase{"oneByteOver", a60 + QStringLiteral("bcde"), a60 + QStringLiteral("bcd")},
                      CutCase{"twoByteCharacterNotSplit", QString(40, QChar(0x00E9)), QString(31, QChar(0x00E9))},
                      CutCase{"threeByteCharacterNotSplit", a60 + QStringLiteral("b€"), a60 + QStringLiteral("b")},
                      CutCase{"surrogatePairNotSplit", a60 + QStringLiteral("😀"), a60},
                      CutCase{"accentStaysWithItsLetter", a60 + QStringLiteral("be\u0301"), a60 + QStringLiteral("b")},
                      CutCase{"emojiSequenceStaysWhole", a60 + QStringLiteral("👩\u200D💻"), a60},
                      CutCase{"empty", QString(), QString()}),
    [](const ::testing::TestParamInfo<CutCase> &info) { return std::string(info.param.name); });

} // namespace
} // namespace quillfern::peer
