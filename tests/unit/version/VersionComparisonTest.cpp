#include "version/VersionComparison.h"

#include <QString>

#include <gtest/gtest.h>

namespace quillfern::version {
namespace {

struct ComparisonCase {
    const char *version;
    const char *minimum;
    bool lower;
};

const ComparisonCase comparisonCases[] = {
    // Missing pieces are zeros; pieces compare as numbers, not text.
    {"1.2", "1.2.0", false},
    {"1.2.0", "1.2", false},
    {"1.2", "1.10", true},
    {"1.10", "1.9", false},
    {"2", "10", true},
    {"1.2.3", "1.2.4", true},
    {"1.3", "1.2.9", false},
    // A piece that is not a number is left out, not read as zero, and the
    // pieces after it move up.
    {"1.0.0-beta", "1.0.0", false},
    {"r2.0", "1.0", true},
    {"1.x.5", "1.4", false},
    {"1.x.5", "1.6", true},
    {"1.0", "1.0-rc.1", true},
    // Empty pieces vanish; leading zeros and signs are part of the number.
    {"1..2", "1.2", false},
    {"1..2", "1.3", true},
    {".1.2.", "1.2", false},
    {"01.02", "1.2", false},
    {"+1.2", "1.2", false},
    {"-1.5", "0", true},
    {"-1.5", "-1.5", false},
    {"-1.5", "-1.6", true},
    {"1.-0", "1", false},
    // Whitespace, a sign alone and non-ASCII digits do not make a number.
    {" 1.2", "2", false},
    {" 1.2", "2.1", true},
    {"1.2 ", "1", false},
    {"-.+.3", "3", false},
    {"\uFF11.2", "2", false},
    {"1\u0662", "1", true},
    // No numeric pieces at all read as all zeros.
    {"", "1", true},
    {"", "", false},
    {"x", "", false},
    {"1", "", false},
    {"", "-1", false},
    {"x.y", "0.0.0", false},
    // A piece beyond 64 bits is dropped like any other non-number.
    {"9223372036854775807", "9223372036854775806", false},
    {"9223372036854775806", "9223372036854775807", true},
    {"1.9223372036854775808", "1.1", true},
    {"1.9223372036854775808.5", "1.6", true},
    {"-9223372036854775808", "-9223372036854775807", true},
    {"-9223372036854775809.5", "4", false},
    {"00000000000000000000000000001", "2", true},
};

class IsVersionLower : public testing::TestWithParam<ComparisonCase> {};

TEST_P(IsVersionLower, ComparesAsNumbersPieceByPiece)
{
    const ComparisonCase &row = GetParam();
    EXPECT_EQ(isVersionLower(QString::fromUtf8(row.version), QString::fromUtf8(row.minimum)), row.lower)
        << '"' << row.version << "\" against \"" << row.minimum << '"';
}

INSTANTIATE_TEST_SUITE_P(Cases, IsVersionLower, testing::ValuesIn(comparisonCases));

} // namespace
} // namespace quillfern::version
