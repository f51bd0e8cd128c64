#pragma once

#include <QPoint>
#include <QString>

#include <optional>
#include <vector>

typedef struct _XDisplay Display;

namespace quillfern::abuse {

// The test's own view of the display's pointer and keyboard, asked of the
// X server directly so that it sees what every client would see.
class DesktopInput {
public:
    DesktopInput();
    ~DesktopInput();

    DesktopInput(const DesktopInput &) = delete;
    DesktopInput &operator=(const DesktopInput &) = delete;

    bool isOpen() const { return m_display != nullptr; }

    std::optional<QPoint> pointer() const;
    // The pointer buttons the server holds down, 1 for the left one.
    std::vector<unsigned> pressedButtons() const;
    // The keys the server holds down, by name ("Alt_L").
    std::vector<QString> pressedKeys() const;
    // Puts the pointer at `position` as a user's mouse would. A phone's move
    // starts from there once its gesture is forgotten.
    void warpPointer(QPoint position) const;
    // How many key presses any client posted to the server since this object
    // was made, as far as they have arrived by now (XInput 2 raw events).
    int keyPressesSoFar();

private:
    Display *m_display = nullptr;
    int m_inputExtension = -1;
    int m_keyPresses = 0;
};

} // namespace quillfern::abuse
