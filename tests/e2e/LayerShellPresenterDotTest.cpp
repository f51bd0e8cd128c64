#include "RequireFacility.h"
#include "WaitUntil.h"
#include "WaylandDesktop.h"

#include "platform/linux/presenter/LayerShellPresenterDot.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

namespace quillfern::e2e {
namespace {

using platform::presenter::LayerShellPresenterDot;
using quillfern::testing::waitUntil;
using namespace std::chrono_literals;

class LayerShellPresenterDotTest : public ::testing::TestWithParam<WaylandDesktopKind> {
protected:
    void SetUp() override
    {
        if (const auto without = releaseWithout(GetParam())) {
            // Not a missing facility: this release has no such desktop.
            GTEST_SKIP() << without->toStdString();
        }
        desktop = std::make_unique<WaylandDesktop>(GetParam());
        QString failure;
        const bool started = desktop->start(&failure);
        QUILLFERN_REQUIRE_FACILITY(started, "a headless " + desktopName(GetParam()).toStdString()
                                                + " desktop: " + failure.toStdString());
    }

    QByteArray socket() const { return desktop->socketPath().toLocal8Bit(); }

    // Lets the compositor's answers arrive: a request it takes for a
    // protocol error ends the connection.
    static void letTheCompositorAnswer()
    {
        const auto until = std::chrono::steady_clock::now() + 300ms;
        waitUntil([&] { return std::chrono::steady_clock::now() >= until; }, 1s);
    }

    std::unique_ptr<WaylandDesktop> desktop;
};

// kwin offers the layer shell: the dot is shown, moved, taken away and shown
// again without the compositor finding fault with a single request.
TEST_P(LayerShellPresenterDotTest, IsDrawnWhereTheCompositorOffersTheLayerShell)
{
    if (IsSkipped()) {
        return;
    }
    LayerShellPresenterDot dot(socket());
    if (GetParam() == WaylandDesktopKind::gnome) {
        EXPECT_FALSE(dot.isAvailable());
        EXPECT_EQ(dot.failureReason(), QStringLiteral("the compositor offers no layer shell"));
        dot.showAt({0.5, 0.5});
        EXPECT_FALSE(dot.isShown());
        dot.hide();
        return;
    }
    ASSERT_TRUE(dot.isAvailable()) << dot.failureReason().toStdString();
    for (const control::Point where : {control::Point{0.5, 0.5}, control::Point{0.0, 0.0}, control::Point{1.0, 1.0}}) {
        dot.showAt(where);
        letTheCompositorAnswer();
        ASSERT_TRUE(dot.isAvailable()) << dot.failureReason().toStdString();
        EXPECT_TRUE(dot.isShown());
    }
    dot.hide();
    EXPECT_FALSE(dot.isShown());
    dot.showAt({0.25, 0.75});
    letTheCompositorAnswer();
    EXPECT_TRUE(dot.isShown());
    dot.hide();
    letTheCompositorAnswer();
    EXPECT_TRUE(dot.isAvailable()) << dot.failureReason().toStdString();
}

// A compositor that ends while the dot is up is noticed by the event loop
// alone: the dot says why it is gone, and showing or hiding it then does
// nothing.
TEST_P(LayerShellPresenterDotTest, ACompositorThatEndsLeavesADotThatSaysSo)
{
    if (IsSkipped()) {
        return;
    }
    LayerShellPresenterDot dot(socket());
    if (GetParam() == WaylandDesktopKind::gnome) {
        // Without a layer shell the connection is not even kept.
        EXPECT_FALSE(dot.isAvailable());
        return;
    }
    dot.showAt({0.5, 0.5});
    letTheCompositorAnswer();
    ASSERT_TRUE(dot.isShown()) << dot.failureReason().toStdString();

    desktop.reset();
    EXPECT_TRUE(waitUntil([&] { return !dot.isAvailable(); }, 10s));
    EXPECT_FALSE(dot.isShown());
    EXPECT_EQ(dot.failureReason(), QStringLiteral("the connection to the Wayland display broke"));
    dot.showAt({0.25, 0.25});
    EXPECT_FALSE(dot.isShown());
    dot.hide();
}

INSTANTIATE_TEST_SUITE_P(Desktops, LayerShellPresenterDotTest,
                         ::testing::Values(WaylandDesktopKind::gnome, WaylandDesktopKind::plasma),
                         [](const auto &info) { return desktopName(info.param).toStdString(); });

} // namespace
} // namespace quillfern::e2e
