#include "peer/link/InputBatch.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace quillfern::peer {
namespace {

using Messages = std::optional<std::vector<QByteArray>>;

Messages split(QByteArrayView body, qsizetype maxMessageBytes = 8)
{
    const auto views = splitInputBatch(body, maxMessageBytes);
    if (!views)
        return std::nullopt;
    std::vector<QByteArray> messages;
    for (const QByteArrayView view : *views)
        messages.push_back(view.toByteArray());
    return messages;
}

TEST(InputBatch, SplitsIntoLinesInOrderAndRefusesOneOverTheLimit)
{
    struct Case {
        const char *what;
        QByteArray body;
        Messages messages;
    };
    const Case cases[] = {
        {"empty body, a keep-alive", "", std::vector<QByteArray>{}},
        {"one line without its LF", "{\"a\":1}", std::vector<QByteArray>{"{\"a\":1}"}},
        {"lines in order", "one\ntwo\nthree\n", std::vector<QByteArray>{"one", "two", "three"}},
        {"empty lines left out", "\n\none\n\n\ntwo\n\n", std::vector<QByteArray>{"one", "two"}},
        {"only LF ends a line", "a\rb\n", std::vector<QByteArray>{"a\rb"}},
        {"a line of the longest length", "12345678\nx", std::vector<QByteArray>{"12345678", "x"}},
        {"a line over the limit", "x\n123456789\ny", std::nullopt},
        {"the last line over the limit, no LF", "x\n123456789", std::nullopt},
        {"many short lines beyond the limit together", "1234\n1234\n1234\n",
         std::vector<QByteArray>{"1234", "1234", "1234"}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(split(c.body), c.messages) << c.what;
}

} // namespace
} // namespace quillfern::peer
