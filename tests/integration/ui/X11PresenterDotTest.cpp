#include "RequireFacility.h"

#include "platform/linux/presenter/X11PresenterDot.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QScreen>
#include <QTest>

namespace quillfern::platform::presenter {
namespace {

// The dot on the real display, where the slides' screen may have another
// screen beside it that the audience must not see it on.
class X11PresenterDotTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QUILLFERN_REQUIRE_FACILITY(QGuiApplication::platformName() == QLatin1String("xcb"),
                                   "needs an X display (DISPLAY) for Qt's xcb platform");
    }

    X11PresenterDot dot;
};

TEST_F(X11PresenterDotTest, StaysWholeOnItsScreenAtEveryEdgeAndCentresOnThePointElsewhere)
{
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    struct Case {
        const char *name;
        control::Point where;
    };
    const Case atEdges[] = {
        {"top left", {0, 0}},     {"top right", {1, 0}},     {"bottom left", {0, 1}},
        {"bottom right", {1, 1}}, {"left middle", {0, 0.5}}, {"bottom middle", {0.5, 1}},
    };
    for (const Case &c : atEdges) {
        SCOPED_TRACE(c.name);
        dot.showAt(c.where);
        ASSERT_TRUE(QTest::qWaitFor([this] { return dot.window().isExposed(); }));

        EXPECT_TRUE(screen.contains(dot.window().geometry()))
            << "the dot at " << dot.window().geometry().x() << "," << dot.window().geometry().y();
    }

    dot.showAt({0.5, 0.25});
    const QPoint centre = dot.window().geometry().center();
    EXPECT_NEAR(centre.x(), screen.x() + (screen.width() - 1) / 2.0, 1.0);
    EXPECT_NEAR(centre.y(), screen.y() + (screen.height() - 1) / 4.0, 1.0);

    dot.hide();
    EXPECT_FALSE(dot.window().isVisible());
}

} // namespace
} // namespace quillfern::platform::presenter
