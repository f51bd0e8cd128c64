#include "control/PhoneInputQueue.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace quillfern::control {
namespace {

constexpr std::size_t limit = 10;

TextEvent text(const char *characters)
{
    return TextEvent{QString::fromLatin1(characters)};
}

// The phone and text of each event in the order the queue hands them out.
std::vector<std::pair<PhoneId, std::string>> drained(PhoneInputQueue &queue)
{
    std::vector<std::pair<PhoneId, std::string>> order;
    while (!queue.isEmpty()) {
        order.emplace_back(queue.front().phone, std::get<TextEvent>(queue.front().item).text.toStdString());
        queue.popFront();
    }
    return order;
}

void pushAll(PhoneInputQueue &queue, const std::vector<std::pair<PhoneId, const char *>> &events)
{
    for (const auto &[phone, characters] : events) {
        ASSERT_TRUE(queue.admits(phone, inputAmount(text(characters))));
        queue.push(phone, text(characters));
    }
}

TEST(PhoneInputQueueTest, DroppingAPhoneLeavesTheOthersInOrderAndTellsWhetherTheFrontWent)
{
    PhoneInputQueue queue(limit);
    pushAll(queue, {{1, "a"}, {2, "x"}, {1, "b"}, {3, "y"}, {2, "z"}});

    EXPECT_FALSE(queue.drop(3));
    EXPECT_FALSE(queue.drop(7));
    EXPECT_TRUE(queue.drop(1));
    pushAll(queue, {{1, "c"}});

    const std::vector<std::pair<PhoneId, std::string>> expected{{2, "x"}, {2, "z"}, {1, "c"}};
    EXPECT_EQ(drained(queue), expected);
}

TEST(PhoneInputQueueTest, APhoneOverItsBoundIsRefusedAndTheOthersAreNot)
{
    PhoneInputQueue queue(limit);
    pushAll(queue, {{1, "123456789"}});

    EXPECT_FALSE(queue.admits(1, inputAmount(text("12"))));
    EXPECT_TRUE(queue.isOverloaded(1));
    EXPECT_FALSE(queue.admits(1, inputAmount(MouseEvent{})));
    EXPECT_FALSE(queue.isOverloaded(2));
    EXPECT_TRUE(queue.admits(2, inputAmount(text("123456789"))));
    // Too long for any queue: refused on its own, with nothing to overload.
    EXPECT_FALSE(queue.admits(3, inputAmount(text("12345678901"))));
    EXPECT_FALSE(queue.isOverloaded(3));

    // Once nothing of it waits, the phone is taken again.
    queue.popFront();
    EXPECT_FALSE(queue.isOverloaded(1));
    EXPECT_TRUE(queue.admits(1, inputAmount(text("1234567890"))));
}

} // namespace
} // namespace quillfern::control
