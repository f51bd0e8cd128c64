/*
 * Checks when an InputQueueBound lets input into a queue limited to 100 units. The caller passes
 * the queued amount with each offer, and the bound remembers whether it is overloaded. Once
 * overloaded it refuses even input that would fit, until emptied() is called.
 */
#include "control/InputQueueBound.h"

#include <gtest/gtest.h>

#include <vector>

namespace quillfern::control {
namespace {

constexpr std::size_t limit = 100;

struct Offer {
    std::size_t queued;
    std::size_t amount;
    bool admitted;
    bool overloadedAfter;
};

// The offers of a case go to one bound in order, so an earlier refusal affects the later ones.
struct BoundCase {
    const char *name;
    std::vector<Offer> offers;
};

void PrintTo(const BoundCase &value, std::ostream *out)
{
    *out << value.name;
}

class InputQueueBoundTest : public ::testing::TestWithParam<BoundCase> {};

TEST_P(InputQueueBoundTest, AdmitsWhatFitsAndRefusesEverythingOnceOverloaded)
{
    InputQueueBound bound(limit);
    for (const Offer &offer : GetParam().offers) {
        // The order matters: admits() is the call that can set the overload which isOverloaded()
        // then reports.
        EXPECT_EQ(bound.admits(offer.queued, offer.amount), offer.admitted) << offer.queued << " + " << offer.amount;
        EXPECT_EQ(bound.isOverloaded(), offer.overloadedAfter) << offer.queued << " + " << offer.amount;
    }
}

// 60 + 40 reaches exactly 100 and fits; 60 + 41 overloads. An offer of 101 to an empty queue is
// refused without overloading, so the next offer of 1 is admitted.
INSTANTIATE_TEST_SUITE_P(
    Offers, InputQueueBoundTest,
    ::testing::Values(BoundCase{"fillsUpToTheLastUnit", {{0, 60, true, false}, {60, 40, true, false}}},
                      BoundCase{"onePastTheLimitOverloads", {{60, 41, false, true}}},
                      BoundCase{"smallerInputAfterARefusalIsRefusedToo", {{60, 41, false, true}, {60, 1, false, true}}},
                      BoundCase{"inputLargerThanTheLimitAloneIsRefusedWithoutOverloading",
                                {{0, limit + 1, false, false}, {0, 1, true, false}}},
                      BoundCase{"aQueueAlreadyPastTheLimitOverloads", {{limit + 1, 0, false, true}}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(InputQueueBoundEmptiedTest, AnEmptiedQueueTakesInputAgain)
{
    InputQueueBound bound(limit);
    ASSERT_FALSE(bound.admits(90, 20));
    bound.emptied();
    EXPECT_FALSE(bound.isOverloaded());
    EXPECT_TRUE(bound.admits(0, limit));
}

} // namespace
} // namespace quillfern::control
