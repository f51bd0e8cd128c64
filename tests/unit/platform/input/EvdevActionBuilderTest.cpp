#include "platform/linux/input/EvdevActionBuilder.h"

#include "control/VirtualKey.h"

#include <gtest/gtest.h>

#include <linux/input-event-codes.h>

#include <cmath>
#include <limits>
#include <vector>

namespace quillfern::platform {
namespace {

using control::MouseEventType;
using control::Point;

struct Built {
    std::uint16_t code = 0;
    bool down = false;
    double dx = 0;
    double dy = 0;

    static Built key(std::uint16_t code, bool down) { return {code, down, 0, 0}; }
    static Built motion(double dx, double dy) { return {0, false, dx, dy}; }

    friend bool operator==(const Built &, const Built &) = default;
};

void PrintTo(const Built &built, std::ostream *out)
{
    if (built.code != 0) {
        *out << "key " << built.code << (built.down ? " down" : " up");
    } else {
        *out << "motion " << built.dx << "," << built.dy;
    }
}

class RecordingSink final : public EvdevActionSink {
public:
    bool hasKeyboard() const override { return true; }
    bool hasPointer() const override { return pointer; }
    void addKey(std::uint16_t code, bool down) override { built.push_back(Built::key(code, down)); }
    void addMotion(double dx, double dy) override { built.push_back(Built::motion(dx, dy)); }
    bool addScroll(const control::ScrollWheelEvent &) override { return true; }
    bool addText(const control::TextEvent &) override { return true; }

    bool pointer = true;
    std::vector<Built> built;
};

control::MouseEvent mouse(MouseEventType type, Point position)
{
    return {type, position};
}

TEST(EvdevActionBuilderTest, AButtonRolledBackIsNotLetGoOfLater)
{
    // A backend that could not send a press rolls it back; releasing the
    // button afterwards must not reach the desktop, which never saw it go
    // down and would count it below zero.
    RecordingSink sink;
    EvdevActionBuilder actions(sink, EvdevActionBuilder::Motion::wholePoints);
    const EvdevActionBuilder::Snapshot before = actions.snapshot();
    ASSERT_TRUE(actions.build(mouse(MouseEventType::leftMouseDown, {5, 5})));
    actions.restore(before);
    sink.built.clear();

    ASSERT_TRUE(actions.build(mouse(MouseEventType::leftMouseUp, {5, 5})));

    EXPECT_EQ(sink.built, std::vector<Built>{Built::motion(5, 5)});
    EXPECT_FALSE(actions.heldKeys().any());
}

TEST(EvdevActionBuilderTest, ReleasingAllLetsGoOfEveryKeyGivenAndLeavesNoneHeld)
{
    RecordingSink sink;
    EvdevActionBuilder actions(sink, EvdevActionBuilder::Motion::wholePoints);
    ASSERT_TRUE(actions.build(control::KeyboardEvent{control::VirtualKey::shift, true}));
    ASSERT_TRUE(actions.build(mouse(MouseEventType::leftMouseDown, {0, 0})));
    ASSERT_TRUE(actions.build(control::MediaKeyEvent{control::MediaKey::soundUp, true}));
    // What the device holds may differ from what was built: a key the
    // builder let go of may still be down there.
    xkb::EvdevKeySet held = actions.heldKeys();
    held.set(KEY_A);
    sink.built.clear();

    actions.releaseAll(held);
    actions.releaseAll(actions.heldKeys());

    EXPECT_EQ(sink.built, (std::vector<Built>{Built::key(KEY_A, false), Built::key(KEY_LEFTSHIFT, false),
                                              Built::key(KEY_VOLUMEUP, false), Built::key(BTN_LEFT, false)}));
    EXPECT_FALSE(actions.heldKeys().any());
}

TEST(EvdevActionBuilderTest, AnEventForADeviceTheDesktopLacksBuildsNothing)
{
    RecordingSink sink;
    sink.pointer = false;
    EvdevActionBuilder actions(sink, EvdevActionBuilder::Motion::fractions);

    EXPECT_FALSE(actions.build(mouse(MouseEventType::leftMouseDown, {5, 5})));

    EXPECT_TRUE(sink.built.empty());
    EXPECT_EQ(actions.position(), (Point{0, 0}));
    EXPECT_FALSE(actions.heldKeys().any());
}

struct MotionCase {
    const char *name;
    EvdevActionBuilder::Motion motion;
    std::vector<Point> targets;
    std::vector<Built> built;
    Point position;
};

constexpr double maxRelative = std::numeric_limits<std::int32_t>::max();

const MotionCase motionCases[] = {
    // Rounding the deltas instead of the positions would lose every move
    // shorter than half a point, and a slow finger would not move at all.
    {"whole points round the position, not the move",
     EvdevActionBuilder::Motion::wholePoints,
     {{0.4, 0}, {0.8, 0}, {1.2, 0}, {1.6, 0}},
     {Built::motion(1, 0), Built::motion(1, 0)},
     {2, 0}},
    {"fractions go as they come",
     EvdevActionBuilder::Motion::fractions,
     {{0.25, -0.5}, {0.75, -0.5}},
     {Built::motion(0.25, -0.5), Built::motion(0.5, 0)},
     {0.75, -0.5}},
    // The pointer is tracked where the kernel record took it, so that the
    // next move goes on from there.
    {"a move too far for one record goes as far as one goes",
     EvdevActionBuilder::Motion::wholePoints,
     {{1e12, 0}, {1e12, 0}},
     {Built::motion(maxRelative, 0), Built::motion(maxRelative, 0)},
     {2 * maxRelative, 0}},
    {"a position that is not a number moves nothing",
     EvdevActionBuilder::Motion::fractions,
     {{3, 4}, {std::nan(""), 1}, {1, INFINITY}},
     {Built::motion(3, 4)},
     {3, 4}},
};

TEST(EvdevActionBuilderTest, MovesFromWhereItLastPutThePointer)
{
    for (const MotionCase &motionCase : motionCases) {
        RecordingSink sink;
        EvdevActionBuilder actions(sink, motionCase.motion);
        for (const Point target : motionCase.targets) {
            EXPECT_EQ(actions.moveTo(target), std::isfinite(target.x) && std::isfinite(target.y)) << motionCase.name;
        }
        EXPECT_EQ(sink.built, motionCase.built) << motionCase.name;
        EXPECT_EQ(actions.position(), motionCase.position) << motionCase.name;
    }
}

} // namespace
} // namespace quillfern::platform
