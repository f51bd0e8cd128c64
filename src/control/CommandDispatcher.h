#pragma once

#include "control/ChordPoster.h"
#include "control/Clipboard.h"
#include "control/Clock.h"
#include "control/CopyPasteCommands.h"
#include "control/EventServices.h"
#include "control/Geometry.h"
#include "control/HeldKeys.h"
#include "control/KeyboardLayout.h"
#include "control/LinkOpener.h"
#include "control/MediaPlayers.h"
#include "control/NowPlayingFeed.h"
#include "control/PhoneVersionCheck.h"
#include "control/PointerLocation.h"
#include "control/PowerCommands.h"
#include "control/PresenterPointer.h"
#include "control/ResponseSender.h"
#include "control/ServedPhoneEvents.h"
#include "control/ShortcutProfile.h"
#include "control/ShortcutTiles.h"
#include "control/SystemServices.h"
#include "protocol/InputEvent.h"

#include <array>
#include <optional>
#include <variant>

namespace quillfern::control {

// Everything the commands act on. Each reference must outlive the dispatcher.
struct CommandServices {
    EventServices &events;
    PointerLocation &pointer;
    KeyboardLayout &layout;
    OutputVolume &volume;
    DisplayBrightness &brightness;
    DisplayPower &displayPower;
    Clipboard &clipboard;
    PhoneVersionCheck &versionCheck;
    MediaPlayers &players;
    const Clock &clock;
    // Power actions and links.
    SessionPower &power;
    LinkOpener &links;
    PresenterPointer &presenter;
    // The user's own tiles, which phones only read and press.
    const ShortcutTiles &tiles;
};

// What the phone's gestures leave behind between two events.
struct GestureState {
    // A drag is in progress: moves post dragged events.
    bool isDragging = false;
    // The switcher key is held down on the phone's behalf.
    bool isCmdHeld = false;
    // The pointer position that moves build on; absent makes the next move
    // start from the live pointer.
    std::optional<Point> trackedCursorPos;
    bool scrollIsActive = false;
};

// Turns each event from the phone into input on this desktop or a system
// action. Runs on the GUI thread, one event at a time, in order of arrival.
class CommandDispatcher {
public:
    CommandDispatcher(CommandServices services, ResponseSender &responses, ShortcutProfile profile,
                      CopyPasteCommands::Timing copyTiming = {}, NowPlayingFeed::Timing nowPlayingTiming = {},
                      HeldKeys::Timing heldKeyTiming = {});

    // `phone` is the link the event came on; what is answered to that phone
    // alone goes to it.
    void handleEvent(const protocol::InputEvent &event, PhoneId phone = noPhone);

    // Lets go of the switcher key whether or not it is held.
    void releaseCommand();
    // Lets go of the switcher key only when it is held.
    void releaseHeldCommand();
    // Tells every connected phone what its Shortcuts tab shows, as when it
    // asks: for when the user changed the tiles.
    void announceShortcuts();
    // Forgets the gesture in progress when a link comes or goes, letting go
    // of any button and key still held on the phone's behalf.
    void resetInputState();
    // A phone's link ended: what it sent and the backend has not posted yet
    // is dropped, what other phones sent is left to be posted, and nothing
    // stays pressed; then the gesture, which all phones share, is forgotten.
    void endLink(PhoneId phone);
    // A phone's link ended: nothing more is sent to it.
    void forgetPhone(PhoneId phone);
    // More input of `phone` waits to be posted than the backend holds for
    // it; that phone should be cut off.
    bool isInputOverloaded(PhoneId phone) const;

    const GestureState &state() const { return m_state; }
    const HeldKeys &heldKeys() const { return m_heldKeys; }
    Point moveRemainder() const { return m_moveRemainder; }

private:
    enum class CommandRelease { none, always, whenHeld };
    // Actions that act where the pointer is take its live position; only
    // their rows read the pointer.
    using Action = void (CommandDispatcher::*)(const protocol::InputEvent &);
    using PointerAction = void (CommandDispatcher::*)(const protocol::InputEvent &, Point location);
    // Actions whose answer goes to the phone that asked, or that remember
    // something of that phone, take its link.
    using PhoneAction = void (CommandDispatcher::*)(const protocol::InputEvent &, PhoneId phone);
    struct Row {
        protocol::InputType type;
        // Runs before the action.
        CommandRelease release;
        std::variant<Action, PointerAction, PhoneAction> action;
    };
    static const std::array<Row, protocol::inputTypeCount> s_rows;

    static bool isWithinRange(const protocol::InputEvent &event);

    void move(const protocol::InputEvent &event, Point location);
    void click(const protocol::InputEvent &event, Point location);
    void rightClick(const protocol::InputEvent &event, Point location);
    void doubleClick(const protocol::InputEvent &event, Point location);
    void scroll(const protocol::InputEvent &event);
    void dragStart(const protocol::InputEvent &event, Point location);
    void dragEnd(const protocol::InputEvent &event, Point location);
    void typeText(const protocol::InputEvent &event);
    void pressKey(const protocol::InputEvent &event);
    void switchApplication(const protocol::InputEvent &event);
    void endSwitching(const protocol::InputEvent &event);
    void showOverview(const protocol::InputEvent &event);
    void openSearch(const protocol::InputEvent &event);
    void copy(const protocol::InputEvent &event);
    void paste(const protocol::InputEvent &event);
    void closeWindow(const protocol::InputEvent &event);
    void newTab(const protocol::InputEvent &event);
    void quitApplication(const protocol::InputEvent &event);
    void selectAll(const protocol::InputEvent &event);
    void showDesktop(const protocol::InputEvent &event);
    void toggleDisplay(const protocol::InputEvent &event);
    template <MediaKey key>
    void pressMediaKey(const protocol::InputEvent &event);
    void answerMediaState(const protocol::InputEvent &event);
    void setVolume(const protocol::InputEvent &event);
    void setBrightness(const protocol::InputEvent &event);
    void endScroll(const protocol::InputEvent &event);
    void doNothing(const protocol::InputEvent &event);
    void checkPhoneVersion(const protocol::InputEvent &event);
    void answerPowerActions(const protocol::InputEvent &event);
    template <PowerAction action>
    void requestPowerAction(const protocol::InputEvent &event);
    void openLink(const protocol::InputEvent &event);
    void followNowPlaying(const protocol::InputEvent &event, PhoneId phone);
    void choosePlayer(const protocol::InputEvent &event, PhoneId phone);
    template <PlayerCommand command>
    void commandPlayer(const protocol::InputEvent &event, PhoneId phone);
    void seekPlayer(const protocol::InputEvent &event, PhoneId phone);
    void setPlayerVolume(const protocol::InputEvent &event, PhoneId phone);
    void sendArtwork(const protocol::InputEvent &event, PhoneId phone);
    void holdKey(const protocol::InputEvent &event);
    void letGoOfKey(const protocol::InputEvent &event);
    void showPresenterPointer(const protocol::InputEvent &event);
    void hidePresenterPointer(const protocol::InputEvent &event);
    void answerShortcuts(const protocol::InputEvent &event);
    void pressTile(const protocol::InputEvent &event);

    void postMediaKey(MediaKey key);
    void postMouse(MouseEventType type, Point location, MouseButton button, std::int64_t clickState = 0);
    void forgetGesture();
    void forgetTrackedPosition();

    CommandServices m_services;
    ResponseSender &m_responses;
    ShortcutProfile m_profile;
    ServedPhoneEvents m_events;
    HeldKeys m_heldKeys;
    ChordPoster m_chords;
    CopyPasteCommands m_copyPaste;
    PowerCommands m_power;
    NowPlayingFeed m_nowPlaying;
    GestureState m_state;
    // The part of the accumulated movement not applied yet, each coordinate in
    // [0, 1). The phone's deltas count double, so sub-point motion is carried
    // over rather than lost.
    Point m_moveRemainder;
    // The left button is down on the desktop: a drag began and no release
    // followed, even if a shortcut has since ended the drag.
    bool m_leftButtonDown = false;
};

} // namespace quillfern::control
