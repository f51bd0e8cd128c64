#pragma once

#include "control/Clock.h"
#include "control/EventServices.h"
#include "control/Geometry.h"
#include "control/InputQueueBound.h"
#include "platform/linux/input/EvdevActionBuilder.h"
#include "platform/linux/input/EvdevActionSink.h"
#include "platform/linux/input/ScrollAccumulator.h"
#include "platform/linux/input/TrackedPointerLocation.h"
#include "platform/linux/uinput/EventDevice.h"
#include "platform/linux/uinput/EventDeviceWriter.h"
#include "platform/linux/uinput/PacedWriter.h"
#include "platform/linux/xkb/CompiledKeymap.h"
#include "platform/linux/xkb/DeviceKeys.h"
#include "platform/linux/xkb/KeystrokeFinder.h"

#include <linux/input.h>

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace quillfern::platform::uinput {

// Turns the phone's events into kernel input records on a virtual device,
// which the desktop reads like a real keyboard and mouse: this is how input
// reaches a Wayland session. The device comes from `openDevice`, at once and
// again if it goes away; text is typed through `keymap`, which must outlive
// this object and should match the desktop's. Characters are typed as if
// no lock were on: whether Caps Lock is, only the desktop knows.
//
// The kernel has no absolute pointer position for a mouse, so positions are
// reached by relative motion from the position this backend tracks, which
// starts at the origin. Scroll amounts go out as high-resolution wheel
// movement, 120 per 20 pixels, plus the whole clicks of the gesture for
// programs that read only clicks. A positive vertical amount turns the wheel
// up (positive REL_WHEEL) and a positive horizontal amount scrolls left
// (negative REL_HWHEEL), as the phone's amounts and the X11 backend's wheel
// buttons do.
//
// Records are written as soon as the desktop can take them (see
// PacedWriter); post() returns true for those that wait. At most as many of a
// phone's wait as the longest text a phone can send may make
// (maxWaitingRecords), so that such a text fits when nothing of that phone
// waits. Lives on the thread of its event
// loop, the GUI thread.
class UInputEventServices final : public control::EventServices, public PointerTracker, private EvdevActionSink {
public:
    // The most records a character takes: a keystroke with every modifier one
    // can need, each of its keys going down and up in a frame of its own.
    static constexpr std::size_t maxRecordsPerCharacter =
        (std::tuple_size_v<decltype(xkb::Keystroke::modifiers)> + 1) * 2 * 2;
    static constexpr std::size_t maxWaitingRecords = control::InputQueueBound::longestText * maxRecordsPerCharacter;

    UInputEventServices(EventDeviceOpener openDevice, const xkb::CompiledKeymap &keymap, const control::Clock &clock);
    ~UInputEventServices() override;

    UInputEventServices(const UInputEventServices &) = delete;
    UInputEventServices &operator=(const UInputEventServices &) = delete;

    using control::EventServices::isOverloaded;
    using control::EventServices::post;
    bool post(const control::SynthesizedEvent &event, control::PhoneId phone) override;
    void endPhone(control::PhoneId phone) override;
    void releaseAll() override;
    bool isOverloaded(control::PhoneId phone) const override { return m_paced.isOverloaded(phone); }

    // False once no device could be made or it stopped taking input; the
    // tray asks this to tell the user.
    bool canInjectInput() const { return m_writer.canInjectInput(); }
    const QString &failureReason() const { return m_writer.failureReason(); }

    // Where the pointer is as far as this backend moved it, in whole points.
    control::Point trackedPosition() const override { return m_actions.position(); }

private:
    bool hasKeyboard() const override { return true; }
    bool hasPointer() const override { return true; }
    void addKey(std::uint16_t code, bool down) override;
    void addMotion(double dx, double dy) override;
    bool addScroll(const control::ScrollWheelEvent &event) override;
    bool addText(const control::TextEvent &event) override;
    void addRelative(std::uint16_t axis, std::int32_t value);
    void endFrame();
    // Hands the frames built to the writer, on behalf of `phone`.
    bool send(control::PhoneId phone);
    // Lets go at once, ahead of whatever still waits, of every key and
    // button the device holds unless what waits lets go of it next; what
    // waits is then what decides which keys end up down.
    void releaseHeld();
    // The pointer motion still waiting, of `phone` or of every phone.
    control::Point waitingMotion(std::optional<control::PhoneId> phone) const;
    void recordWritten(std::span<const input_event> records, bool newDevice);

    EventDeviceWriter m_writer;
    PacedWriter m_paced;
    const xkb::CompiledKeymap &m_keymap;
    xkb::KeystrokeFinder m_keystrokes;
    // Keys the device cannot press, for the keystroke search.
    xkb::KeycodeSet m_unpressable;
    ScrollAccumulator m_scroll;
    // Keys and buttons down once every record built so far is written are
    // the builder's; these are those down on the device as of what it has
    // taken.
    EvdevActionBuilder m_actions;
    xkb::EvdevKeySet m_deviceKeys;
    std::vector<input_event> m_frames;
};

} // namespace quillfern::platform::uinput
