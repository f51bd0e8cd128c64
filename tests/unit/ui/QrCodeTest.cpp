#include "QrReader.h"
#include "RequireFacility.h"
#include "ui/QrCode.h"

#include <gtest/gtest.h>

namespace quillfern::ui {
namespace {

using testing::qrReaderAvailable;
using testing::readCodes;

TEST(QrCode, ReadsBackAsTheTextItWasMadeOf)
{
    QUILLFERN_REQUIRE_FACILITY(qrReaderAvailable(), "needs zbarimg (zbar-tools) to read QR codes");
    for (const char *text : {"https://192.168.1.20:47913/", "https://10.0.0.2:1/", "Ünïcödé ✓"}) {
        const auto code = QrCode::encode(QByteArray(text));
        ASSERT_TRUE(code) << text;
        // Scanners want modules several pixels wide, as on a screen.
        EXPECT_EQ(readCodes(code->image().scaled(code->image().size() * 4)), QString::fromUtf8(text));
    }
}

TEST(QrCode, ImageIsOnePixelPerModuleInsideAQuietZone)
{
    const auto code = QrCode::encode("https://192.168.1.20:47913/");
    ASSERT_TRUE(code);
    const QImage image = code->image();
    const int side = code->size() + 2 * QrCode::quietZone;
    ASSERT_EQ(image.size(), QSize(side, side));
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x) {
            const bool inCode = x >= QrCode::quietZone && x < side - QrCode::quietZone && y >= QrCode::quietZone
                                && y < side - QrCode::quietZone;
            const bool dark = inCode && code->isDark(x - QrCode::quietZone, y - QrCode::quietZone);
            ASSERT_EQ(image.pixel(x, y), dark ? qRgb(0, 0, 0) : qRgb(255, 255, 255)) << x << ',' << y;
        }
    }
    // Every QR code has its finder pattern's dark corner at the top left.
    EXPECT_TRUE(code->isDark(0, 0));
}

TEST(QrCode, TextTooLongForAnyVersionHasNoCode)
{
    EXPECT_FALSE(QrCode::encode(QByteArray(4000, 'a')));
}

} // namespace
} // namespace quillfern::ui
