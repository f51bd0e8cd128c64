#pragma once

#include "control/EventServices.h"
#include "control/InputQueueBound.h"
#include "platform/linux/input/EvdevActionBuilder.h"
#include "platform/linux/input/EvdevActionSink.h"
#include "platform/linux/input/TrackedPointerLocation.h"
#include "platform/linux/portal/ClipboardPaste.h"
#include "platform/linux/portal/HeldBackInput.h"
#include "platform/linux/portal/RemoteDesktopSession.h"
#include "platform/linux/xkb/KeymapSource.h"
#include "platform/linux/xkb/KeystrokeFinder.h"

#include <linux/input-event-codes.h>

#include <cstdint>
#include <optional>
#include <set>
#include <tuple>
#include <vector>

namespace quillfern::platform::portal {

// Turns the phone's events into the Notify* calls of a remote-desktop
// session with the desktop's portal. The compositor takes them as input of
// its own: keys and buttons by their kernel numbers, motion relative and in
// logical pixels, and no acceleration of its own on top.
//
// The portal tells nobody where the pointer is, so positions are reached by
// relative motion from the position this backend tracks, which starts at
// the origin; unlike a kernel device the portal takes fractions of a point. Scrolling goes out as the
// smooth scrolling of a touchpad, in pixels, with the end of the gesture
// marked so that the desktop can coast: a positive vertical amount scrolls
// up and a positive horizontal one left, as the phone's amounts do. No
// discrete wheel steps go with it, since the compositor would scroll for
// those as well.
//
// Text is typed through `keymap`, which must outlive this object, as keys of
// the layout the desktop most likely uses, so that a terminal, a game or a
// password field gets keys. Characters the layout lacks are pasted through
// `paste`, where the desktop shares its clipboard; input after them waits
// until the paste is over, so that it lands after the pasted text. Without
// a clipboard a text with such a character is not typed at all: half of it
// would be worse than none. Input posted while there is no
// session is refused; the first input after the desktop closed one asks for a
// new one. Lives on the GUI thread.
class PortalEventServices final : public control::EventServices, public PointerTracker, private EvdevActionSink {
public:
    // The most calls a character takes: its key with every modifier one can
    // need, each going down and up.
    static constexpr std::size_t maxCallsPerCharacter =
        (std::tuple_size_v<decltype(xkb::Keystroke::modifiers)> + 1) * 2;
    // As many calls of a phone may wait as the longest text a phone can send
    // makes, so that such a text fits when nothing else of that phone waits.
    static constexpr std::size_t maxCallsAwaitingReply = control::InputQueueBound::longestText * maxCallsPerCharacter;

    // `paste`, when given, must outlive this object.
    PortalEventServices(RemoteDesktopSession &session, const xkb::KeymapSource &keymap,
                        ClipboardPaste *paste = nullptr);
    ~PortalEventServices() override;

    PortalEventServices(const PortalEventServices &) = delete;
    PortalEventServices &operator=(const PortalEventServices &) = delete;

    using control::EventServices::isOverloaded;
    using control::EventServices::post;
    bool post(const control::SynthesizedEvent &event, control::PhoneId phone) override;
    void endPhone(control::PhoneId phone) override;
    void releaseAll() override;
    bool isOverloaded(control::PhoneId) const override;

    control::Point trackedPosition() const override { return m_actions.position(); }

private:
    bool hasKeyboard() const override { return has(DeviceType::keyboard); }
    bool hasPointer() const override { return has(DeviceType::pointer); }
    void addKey(std::uint16_t code, bool down) override;
    void addMotion(double dx, double dy) override;
    bool addScroll(const control::ScrollWheelEvent &event) override;
    bool addText(const control::TextEvent &event) override;
    bool has(std::uint32_t deviceType) const;
    // Sends the calls and pastes built for `phone`, unless that would be more
    // of it than may wait.
    bool send(control::PhoneId phone);
    // One call or paste, in order: it waits while a paste is under way.
    using Step = HeldBackInput::Step;
    bool sendOrHoldBack(Step step, control::PhoneId phone);
    void startPaste(QString text, control::PhoneId phone);
    void postPasteChord();
    void sendHeldBack();
    // What of `phone` waits to be sent, held back behind a paste included.
    std::size_t waitingOf(control::PhoneId phone) const;
    // The pointer motion still waiting to be sent, held back included, of
    // `phone` or of every phone.
    control::Point waitingMotion(std::optional<control::PhoneId> phone) const;
    static void applyKeyChange(xkb::EvdevKeySet &held, const InputCall &call);
    // The keys and buttons down once what went out and what the session
    // keeps have gone, ahead of what waits behind a paste.
    xkb::EvdevKeySet keysDownOnceTheSessionsCallsAreOut() const;
    // Builds the release of each of `held`, which is what is down once the
    // releases go out.
    void buildReleases(const xkb::EvdevKeySet &held);

    RemoteDesktopSession &m_session;
    const xkb::KeymapSource &m_keymap;
    xkb::KeystrokeFinder m_keystrokes;
    // The portal takes any key by its kernel number, but the keys of a
    // virtual keyboard device are those every compositor's keymap surely
    // reads as the layout means them (the right Alt key for AltGr, not the
    // keymap's own level-three key), so text keeps to those.
    xkb::KeycodeSet m_unpressable;
    // Keys and buttons pressed through the session and not let go, and
    // where the pointer was put.
    EvdevActionBuilder m_actions;
    std::vector<InputCall> m_calls;
    // Text to paste, built along with m_calls: each goes before the call at
    // its index.
    std::vector<std::pair<std::size_t, QString>> m_pastes;
    ClipboardPaste *m_paste;
    // What came after a paste that is not over yet.
    HeldBackInput m_heldBack;
    QMetaObject::Connection m_pasteEnds;
    // The phone whose text is being pasted.
    control::PhoneId m_pastingPhone = control::noPhone;
    // Phones whose input was refused for want of room, until nothing of
    // theirs waits.
    std::set<control::PhoneId> m_overloaded;
    QMetaObject::Connection m_sessionStops;
    QMetaObject::Connection m_sessionEnds;
};

} // namespace quillfern::platform::portal
