#pragma once

#include <QByteArray>
#include <QImage>

#include <optional>
#include <vector>

namespace quillfern::ui {

// A QR code of some bytes: the square of dark and light modules a phone's
// camera reads back.
class QrCode {
public:
    // Medium error correction, so that a code still reads on a dim or glossy
    // screen; nullopt when the bytes are too many for any QR version.
    static std::optional<QrCode> encode(const QByteArray &bytes);

    // Modules per side, without the quiet zone.
    int size() const { return m_size; }
    bool isDark(int x, int y) const { return m_dark[static_cast<std::size_t>(y * m_size + x)]; }

    // One pixel per module, black on white, inside the light margin of four
    // modules that scanners need to find the code. Drawn larger, it is to be
    // scaled by whole multiples without smoothing, so that it stays sharp.
    QImage image() const;

    static constexpr int quietZone = 4;

private:
    QrCode(int size, std::vector<bool> dark);

    int m_size;
    std::vector<bool> m_dark;
};

} // namespace quillfern::ui
