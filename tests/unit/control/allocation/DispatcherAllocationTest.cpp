/*
 * Measures whether handling streamed input allocates heap memory. The program's own malloc, calloc
 * and realloc count calls while a flag is set and pass them on to glibc. Each case first sends its
 * events once to warm up the dispatcher, then replays them 100 times with counting on and expects
 * a count of zero.
 */
#include "NullControlServices.h"
#include "control/CommandDispatcher.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <vector>

// Every heap allocation of the process passes through here, Qt's and the
// standard library's included, and is counted while a test asks for it.
namespace {
// Both are per thread, so allocations on other threads do not disturb the result. Their constant
// initial values need no code to run before the first malloc reads them.
thread_local bool countingAllocations = false;
thread_local std::size_t allocationCount = 0;

void noteAllocation()
{
    if (countingAllocations) {
        ++allocationCount;
    }
}
} // namespace

extern "C" {
// The C library's own entry points; calling malloc from inside the replacement would recurse
// without end.
void *__libc_malloc(std::size_t size);
void *__libc_calloc(std::size_t count, std::size_t size);
void *__libc_realloc(void *pointer, std::size_t size);

// Only the allocating side is replaced. The blocks still come from glibc's allocator, so its
// free() can release them.
void *malloc(std::size_t size)
{
    noteAllocation();
    return __libc_malloc(size);
}

void *calloc(std::size_t count, std::size_t size)
{
    noteAllocation();
    return __libc_calloc(count, size);
}

// Counted on every call, even when the block could be resized in place.
void *realloc(void *pointer, std::size_t size)
{
    noteAllocation();
    return __libc_realloc(pointer, size);
}
}

namespace quillfern::control::testing {
namespace {

using protocol::InputEvent;
using protocol::InputType;

InputEvent event(InputType type, std::optional<double> dx = {}, std::optional<double> dy = {})
{
    InputEvent made;
    made.type = type;
    made.dx = dx;
    made.dy = dy;
    return made;
}

InputEvent key(std::int64_t keyCode)
{
    InputEvent made = event(InputType::keyCode);
    made.keyCode = keyCode;
    return made;
}

// The events are replayed as a loop, so a list that opens something also closes it, as dragStart
// and dragEnd do.
struct StreamCase {
    const char *name;
    std::vector<InputEvent> events;
};

std::ostream &operator<<(std::ostream &out, const StreamCase &stream)
{
    return out << stream.name;
}

class DispatcherAllocationTest : public ::testing::TestWithParam<StreamCase> {};

// A phone streams these at the touch rate; once the dispatcher has seen each
// kind, handling more of them must not touch the heap.
TEST_P(DispatcherAllocationTest, StreamedEventsAllocateNothingOnceWarm)
{
    NullControlServices services;
    CommandDispatcher dispatcher(services.services(), services, ShortcutProfile::linuxDesktop(QStringLiteral("GNOME")));
    const std::vector<InputEvent> &events = GetParam().events;
    for (const InputEvent &warmUp : events) {
        dispatcher.handleEvent(warmUp);
    }
    // Taken after the warm-up, so the later comparison covers only the measured rounds.
    const std::size_t postedBefore = services.postedCount;

    allocationCount = 0;
    countingAllocations = true;
    for (int round = 0; round < 100; ++round) {
        for (const InputEvent &streamed : events) {
            dispatcher.handleEvent(streamed);
        }
    }
    // Counting stops before the checks, because the test framework may allocate as well.
    countingAllocations = false;

    // A dispatcher that ignored the events would also allocate nothing, so something must have
    // been posted.
    EXPECT_GT(services.postedCount, postedBefore);
    EXPECT_EQ(allocationCount, 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Streams, DispatcherAllocationTest,
    ::testing::Values(
        StreamCase{"move", {event(InputType::move, 3, -1)}},
        StreamCase{"drag", {event(InputType::dragStart), event(InputType::move, -2, 5), event(InputType::dragEnd)}},
        StreamCase{"clicks", {event(InputType::click), event(InputType::rightClick), event(InputType::doubleClick)}},
        StreamCase{"scroll", {event(InputType::scroll, 0, 7.5), event(InputType::scrollEnd)}},
        StreamCase{"keys", {key(0x7B), key(0x24)}},
        StreamCase{"switcher", {event(InputType::cmdTab), event(InputType::cmdTabRelease)}},
        StreamCase{"media", {event(InputType::playPause), event(InputType::volumeUp)}}),
    [](const ::testing::TestParamInfo<StreamCase> &info) { return std::string(info.param.name); });

} // namespace
} // namespace quillfern::control::testing
