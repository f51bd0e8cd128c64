#include "ui/MenuBarIcon.h"
#include "ui/PanelPlacement.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPixmap>

namespace quillfern::ui {
namespace {

const QColor text(Qt::black);
const QColor accent(0x2f, 0x6f, 0xde);

QImage draw(bool connected, int size, qreal pixelRatio)
{
    const QIcon icon(new MenuBarIcon(connected, text, accent));
    QImage image = icon.pixmap(QSize(size, size), pixelRatio).toImage().convertToFormat(QImage::Format_ARGB32);
    image.save(QStringLiteral(QUILLFERN_SCREENSHOT_DIR "/tray-icon-%1-%2x.png")
                   .arg(connected ? QStringLiteral("connected") : QStringLiteral("waiting"))
                   .arg(pixelRatio));
    return image;
}

int countPixels(const QImage &image, const std::function<bool(QColor)> &matches)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            count += matches(image.pixelColor(x, y));
        }
    }
    return count;
}

class MenuBarIconDrawing : public ::testing::TestWithParam<qreal> {};

TEST_P(MenuBarIconDrawing, ConnectedIsWhiteOnTheAccentPlate)
{
    const QImage image = draw(true, 22, GetParam());
    ASSERT_EQ(image.width(), qRound(22 * GetParam()));
    const QPoint plateEdge(image.width() / 2, image.height() / 2 - qRound(6 * GetParam()));
    EXPECT_EQ(image.pixelColor(plateEdge), accent);
    EXPECT_GT(countPixels(image, [](QColor c) { return c == QColor(Qt::white); }), 0);
    // The plate is rounded and shaped like the glyphs, not the square slot.
    EXPECT_EQ(image.pixelColor(0, 0).alpha(), 0);
}

TEST_P(MenuBarIconDrawing, WaitingIsFaintGlyphsOnNothing)
{
    const QImage image = draw(false, 22, GetParam());
    EXPECT_EQ(countPixels(image, [](QColor c) { return c.red() == accent.red() && c.alpha() == 255; }), 0);
    const int opaque = countPixels(image, [](QColor c) { return c.alpha() == 255; });
    const int drawn = countPixels(image, [](QColor c) { return c.alpha() > 0; });
    EXPECT_GT(opaque, 0);
    // Most of the slot stays empty: no background behind the glyphs.
    EXPECT_LT(drawn, image.width() * image.height() / 2);
}

// A 2x drawing is made at 2x, not enlarged from 1x: its strokes have as
// many fully covered pixels per point as the 1x one, not four times fewer.
TEST(MenuBarIconScale, DoublePixelRatioIsDrawnNotEnlarged)
{
    const QImage one = draw(false, 22, 1.0);
    const QImage two = draw(false, 22, 2.0);
    const auto opaque = [](QColor c) { return c.alpha() == 255; };
    EXPECT_GT(countPixels(two, opaque), 3 * countPixels(one, opaque));
}

INSTANTIATE_TEST_SUITE_P(PixelRatios, MenuBarIconDrawing, ::testing::Values(1.0, 2.0));

struct PlacementCase {
    const char *name;
    QRect icon;
    QPoint pointer;
    QPoint expected;
};

class PanelPlacementCases : public ::testing::TestWithParam<PlacementCase> {};

TEST_P(PanelPlacementCases, KeepsThePanelWholeOnScreen)
{
    const QRect screen(0, 0, 1280, 800);
    EXPECT_EQ(panelPosition(GetParam().icon, GetParam().pointer, QSize(268, 200), screen), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Trays, PanelPlacementCases,
    ::testing::Values(PlacementCase{"TopCentred", QRect(600, 0, 24, 24), {}, QPoint(477, 24)},
                      PlacementCase{"TopRightCorner", QRect(1256, 0, 24, 24), {}, QPoint(1012, 24)},
                      PlacementCase{"TopLeftCorner", QRect(0, 0, 24, 24), {}, QPoint(0, 24)},
                      PlacementCase{"BottomGoesAbove", QRect(1256, 776, 24, 24), {}, QPoint(1012, 576)},
                      PlacementCase{"UnknownIconUsesPointer", QRect(), QPoint(100, 790), QPoint(0, 590)}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
} // namespace quillfern::ui
