#include "ManualClock.h"

#include "version/RecentVersionDocument.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <utility>
#include <vector>

namespace quillfern::version {
namespace {

using namespace std::chrono_literals;
using testing::ElementsAre;

// Holds each fetch until the test answers it, and counts them.
class CountingDocumentSource : public VersionDocumentSource {
public:
    void fetch(Completion completion) override
    {
        ++fetches;
        pending.push_back(std::move(completion));
    }

    void answer(std::optional<VersionDocument> document)
    {
        ASSERT_EQ(pending.size(), 1u);
        std::exchange(pending, {}).front()(std::move(document));
    }

    int fetches = 0;
    std::vector<Completion> pending;
};

VersionDocument document(const char *iosMinVersion)
{
    return VersionDocument{QStringLiteral("1"), std::nullopt, QString::fromUtf8(iosMinVersion), std::nullopt};
}

class RecentVersionDocumentTest : public testing::Test {
protected:
    // Records what each completion received: the phone minimum, or "none".
    VersionDocumentSource::Completion record()
    {
        return [this](std::optional<VersionDocument> received) {
            answers.push_back(received ? received->iosMinVersion.value_or(QString()) : QStringLiteral("none"));
        };
    }

    CountingDocumentSource source;
    control::testing::ManualClock clock;
    RecentVersionDocument recent{source, clock};
    std::vector<QString> answers;
};

TEST_F(RecentVersionDocumentTest, AsksWhileAFetchIsUnderWayShareIt)
{
    recent.fetch(record());
    recent.fetch(record());
    recent.fetch(record());
    EXPECT_TRUE(answers.empty());

    source.answer(document("2.0"));

    EXPECT_EQ(source.fetches, 1);
    EXPECT_THAT(answers, ElementsAre("2.0", "2.0", "2.0"));
}

// A phone that reports its version in a loop, or many phones at once, must
// not turn into a request to the document's host each time. Each case: the
// first fetch's outcome (none when it failed), and how much later the next
// ask comes.
using Ask = std::pair<std::optional<const char *>, std::chrono::seconds>;

class RecentVersionDocumentAgeTest : public RecentVersionDocumentTest, public testing::WithParamInterface<Ask> {};

TEST_P(RecentVersionDocumentAgeTest, KeepsTheOutcomeForAMinute)
{
    const auto [outcome, after] = GetParam();
    recent.fetch(record());
    source.answer(outcome ? std::optional(document(*outcome)) : std::nullopt);
    answers.clear();

    clock.advance(after);
    recent.fetch(record());

    const bool fetchedAnew = after >= RecentVersionDocument::keptFor;
    EXPECT_EQ(source.fetches, fetchedAnew ? 2 : 1);
    if (fetchedAnew) {
        EXPECT_TRUE(answers.empty());
        source.answer(document("3.0"));
        EXPECT_THAT(answers, ElementsAre("3.0"));
    } else {
        EXPECT_THAT(answers, ElementsAre(outcome ? *outcome : "none"));
    }
}

INSTANTIATE_TEST_SUITE_P(Ages, RecentVersionDocumentAgeTest,
                         testing::Values(Ask{"2.0", 0s}, Ask{"2.0", 59s}, Ask{"2.0", 60s}, Ask{"2.0", 3600s},
                                         Ask{std::nullopt, 30s}, Ask{std::nullopt, 61s}));

TEST_F(RecentVersionDocumentTest, ACompletionThatAsksAgainGetsTheKeptDocument)
{
    recent.fetch([this](std::optional<VersionDocument>) { recent.fetch(record()); });

    source.answer(document("4.1"));

    EXPECT_EQ(source.fetches, 1);
    EXPECT_THAT(answers, ElementsAre("4.1"));
}

} // namespace
} // namespace quillfern::version
