#include "platform/linux/uinput/UInputEventServices.h"

#include "platform/linux/xkb/KeyPresses.h"

#include <QLoggingCategory>

#include <algorithm>

namespace quillfern::platform::uinput {

namespace {

Q_LOGGING_CATEGORY(uinputEventsLog, "quillfern.uinput.events")

// A high-resolution wheel reports 120 per click.
constexpr std::int64_t hiResPerClick = 120;
static_assert(hiResPerClick % ScrollAccumulator::pixelsPerClick == 0, "whole high-resolution units per pixel");
constexpr std::int64_t hiResPerPixel = hiResPerClick / ScrollAccumulator::pixelsPerClick;
// Amounts beyond this many pixels in one event are cut short, so that the
// clicks and the high-resolution movement stay in step.
constexpr std::int64_t maxPixelsPerEvent = ScrollAccumulator::maxClicksPerEvent * ScrollAccumulator::pixelsPerClick;

} // namespace

UInputEventServices::UInputEventServices(EventDeviceOpener openDevice, const xkb::CompiledKeymap &keymap,
                                         const control::Clock &clock)
    : m_writer(std::move(openDevice))
    , m_paced(m_writer, clock, maxWaitingRecords,
              [this](std::span<const input_event> records, bool newDevice) { recordWritten(records, newDevice); })
    , m_keymap(keymap)
    , m_keystrokes(keymap)
    , m_unpressable(xkb::keycodesOffTheDevice())
    , m_actions(*this, EvdevActionBuilder::Motion::wholePoints)
{
}

UInputEventServices::~UInputEventServices()
{
    if (canInjectInput()) {
        releaseAll();
    }
}

bool UInputEventServices::post(const control::SynthesizedEvent &event, control::PhoneId phone)
{
    if (!canInjectInput() || isOverloaded(phone)) {
        return false;
    }
    // Each event hands its records to the writer at once, so the writer is
    // overloaded after it only for refusing them: then none reaches the
    // device, and what this backend tracks goes back to before the event.
    const EvdevActionBuilder::Snapshot actionsBefore = m_actions.snapshot();
    const ScrollAccumulator scrollBefore = m_scroll;
    const bool built = m_actions.build(event);
    const bool sent = send(phone);
    if (isOverloaded(phone)) {
        m_actions.restore(actionsBefore);
        m_scroll = scrollBefore;
    }
    return built && sent;
}

void UInputEventServices::endPhone(control::PhoneId phone)
{
    // Typing what a phone that is gone left behind, into whatever has the
    // focus by the time it would come out, would surprise the user more than
    // losing it. What other phones sent is theirs to lose.
    const control::Point dropped = waitingMotion(phone);
    m_paced.drop(phone);
    m_actions.forgetMotion(dropped);
    releaseHeld();
}

void UInputEventServices::releaseAll()
{
    const control::Point dropped = waitingMotion(std::nullopt);
    m_paced.clear();
    m_actions.forgetMotion(dropped);
    releaseHeld();
}

control::Point UInputEventServices::waitingMotion(std::optional<control::PhoneId> phone) const
{
    control::Point motion;
    m_paced.forEachWaiting([phone, &motion](const input_event &record, control::PhoneId of) {
        if ((phone && of != *phone) || record.type != EV_REL) {
            return;
        }
        if (record.code == REL_X) {
            motion.x += record.value;
        } else if (record.code == REL_Y) {
            motion.y += record.value;
        }
    });
    return motion;
}

void UInputEventServices::releaseHeld()
{
    xkb::EvdevKeySet heldOnceAllIsWritten;
    // A key whose next waiting change is a press goes up now, or the press
    // would be lost on a key already down.
    xkb::KeysReleasedNext releasedNext;
    m_paced.forEachWaiting([&](const input_event &record, control::PhoneId) {
        if (record.type == EV_KEY) {
            releasedNext.note(record.code, record.value != 0);
            heldOnceAllIsWritten.set(record.code, record.value != 0);
        }
    });
    const xkb::EvdevKeySet leftBehind = m_deviceKeys & ~releasedNext.keys();
    m_frames.clear();
    if (canInjectInput()) {
        m_actions.releaseAll(leftBehind);
    }
    // The releases skip the pacing: they are few, and what waits was built
    // to follow them.
    if (!m_frames.empty() && m_writer.write(m_frames) == EventDeviceWriter::Outcome::failed) {
        qCWarning(uinputEventsLog, "keys held by a phone that is gone could not be released");
    }
    m_frames.clear();
    m_deviceKeys &= ~leftBehind;
    m_actions.setHeldKeys(heldOnceAllIsWritten);
}

bool UInputEventServices::addScroll(const control::ScrollWheelEvent &event)
{
    if (event.phase == control::ScrollPhase::ended) {
        m_scroll.add(event);
        return true;
    }
    const control::ScrollWheelEvent limited{
        static_cast<std::int32_t>(std::clamp<std::int64_t>(event.vertical, -maxPixelsPerEvent, maxPixelsPerEvent)),
        static_cast<std::int32_t>(std::clamp<std::int64_t>(event.horizontal, -maxPixelsPerEvent, maxPixelsPerEvent)),
        event.phase};
    const ScrollAccumulator::Clicks clicks = m_scroll.add(limited);
    // The wheel turns up for positive REL_WHEEL but scrolls right for
    // positive REL_HWHEEL, while the phone's positive amounts go up and left.
    addRelative(REL_WHEEL_HI_RES, static_cast<std::int32_t>(limited.vertical * hiResPerPixel));
    addRelative(REL_WHEEL, static_cast<std::int32_t>(clicks.vertical));
    addRelative(REL_HWHEEL_HI_RES, static_cast<std::int32_t>(-limited.horizontal * hiResPerPixel));
    addRelative(REL_HWHEEL, static_cast<std::int32_t>(-clicks.horizontal));
    if (!m_frames.empty()) {
        endFrame();
    }
    return true;
}

bool UInputEventServices::addText(const control::TextEvent &event)
{
    if (!m_keymap.isValid()) {
        return false;
    }
    // No keycode is spare on a device whose keys the kernel fixed when it
    // was made, so a character the layout lacks is left out.
    return xkb::typeText(m_actions, m_keystrokes, event.text, m_unpressable);
}

void UInputEventServices::addMotion(double dx, double dy)
{
    addRelative(REL_X, static_cast<std::int32_t>(dx));
    addRelative(REL_Y, static_cast<std::int32_t>(dy));
    endFrame();
}

void UInputEventServices::addKey(std::uint16_t code, bool down)
{
    m_frames.push_back(input_event{{}, EV_KEY, code, down ? 1 : 0});
    endFrame();
}

void UInputEventServices::addRelative(std::uint16_t axis, std::int32_t value)
{
    if (value != 0) {
        m_frames.push_back(input_event{{}, EV_REL, axis, value});
    }
}

void UInputEventServices::endFrame()
{
    m_frames.push_back(input_event{{}, EV_SYN, SYN_REPORT, 0});
}

bool UInputEventServices::send(control::PhoneId phone)
{
    if (m_frames.empty()) {
        return true;
    }
    const bool sent = m_paced.push(m_frames, phone);
    m_frames.clear();
    return sent;
}

void UInputEventServices::recordWritten(std::span<const input_event> records, bool newDevice)
{
    if (newDevice) {
        // The old device let go of its keys when it went.
        m_actions.setHeldKeys(m_actions.heldKeys() & ~m_deviceKeys);
        m_deviceKeys.reset();
    }
    for (const input_event &record : records) {
        if (record.type == EV_KEY) {
            m_deviceKeys.set(record.code, record.value != 0);
        }
    }
}

} // namespace quillfern::platform::uinput
