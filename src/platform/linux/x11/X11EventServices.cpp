#include "platform/linux/x11/X11EventServices.h"

#include "control/Overloaded.h"
#include "platform/linux/xkb/EvdevKeycode.h"
#include "platform/linux/xkb/KeyPresses.h"
#include "platform/linux/xkb/VirtualKeyTable.h"

#include <QLoggingCategory>

#include <algorithm>
#include <chrono>
#include <cmath>

namespace quillfern::platform::x11 {

namespace {

Q_LOGGING_CATEGORY(x11EventsLog, "quillfern.x11.events")

constexpr unsigned leftButton = 1;
constexpr unsigned rightButton = 3;

// Positive amounts scroll towards the top and the left of the content, as
// the phone's wheel deltas do; X numbers those wheel directions 4 (up),
// 5 (down), 6 (left) and 7 (right).
struct WheelButtons {
    unsigned positive;
    unsigned negative;
};
constexpr WheelButtons verticalWheel{4, 5};
constexpr WheelButtons horizontalWheel{6, 7};

std::optional<unsigned> xKeycodeForVirtualKey(std::uint16_t virtualKey)
{
    const auto keycode = xkb::keycodeForVirtualKey(virtualKey);
    if (!keycode || *keycode > xkb::highestXKeycode) {
        return std::nullopt;
    }
    return *keycode;
}

// Motion coordinates travel as 16-bit integers.
std::optional<int> toDevicePixels(double logical, double scale)
{
    const double pixels = std::round(logical * scale);
    if (!std::isfinite(pixels)) {
        return std::nullopt;
    }
    return static_cast<int>(std::clamp(pixels, -32768.0, 32767.0));
}

} // namespace

X11EventServices::X11EventServices(X11Connection &connection, const control::Clock &clock, KeycodeBinder *binder)
    : m_connection(connection)
    , m_device(connection)
    , m_keymap(connection.displayName())
    , m_keystrokes(m_keymap)
    , m_serverBinder(connection)
    , m_spares(connection, m_keymap, clock, binder != nullptr ? *binder : m_serverBinder)
{
    // Coarse timers may fire a little early, and the backlog would only have
    // to wait again.
    m_backlogTimer.setTimerType(Qt::PreciseTimer);
    m_backlogTimer.setSingleShot(true);
    QObject::connect(&m_backlogTimer, &QTimer::timeout, &m_backlogTimer, [this] { runBacklog(); });
}

X11EventServices::~X11EventServices()
{
    if (m_connection.canInjectInput()) {
        releaseAll();
    }
}

bool X11EventServices::post(const control::SynthesizedEvent &event, control::PhoneId phone)
{
    // Measured before it runs: whether it has to wait shows only then, and by
    // then a text may be partly typed, too late to refuse it whole.
    if (!m_connection.canInjectInput() || !m_backlog.admits(phone, control::inputAmount(event))) {
        return false;
    }
    if (!m_backlog.isEmpty()) {
        m_backlog.push(phone, event);
        return true;
    }
    switch (run(event)) {
    case Outcome::posted:
        return true;
    case Outcome::failed:
        return false;
    case Outcome::waiting:
        m_backlog.push(phone, event);
        runBacklogAtRebindTime();
        return true;
    }
    return false;
}

void X11EventServices::endPhone(control::PhoneId phone)
{
    // Typing what a phone that is gone left behind, into whatever has the
    // focus by the time it would come out, would surprise the user more than
    // losing it. What other phones sent is theirs to lose; the text under way
    // goes on at its next batch, if it is not this phone's.
    if (m_backlog.drop(phone)) {
        m_plan.clear();
        m_plannedDone = 0;
    }
    if (m_backlog.isEmpty()) {
        m_backlogTimer.stop();
    }
    releaseHeld();
}

void X11EventServices::releaseAll()
{
    m_backlogTimer.stop();
    m_backlog.clear();
    m_plan.clear();
    m_plannedDone = 0;
    releaseHeld();
}

void X11EventServices::releaseHeld()
{
    // Between two events nothing is down but what phones hold on purpose, and
    // the phones share what they hold.
    m_device.releaseAll();
    m_mediaKeycodes.fill(0);
}

X11EventServices::Outcome X11EventServices::run(const control::SynthesizedEvent &event)
{
    const auto outcomeOf = [](bool posted) { return posted ? Outcome::posted : Outcome::failed; };
    return std::visit(control::Overloaded{
                          [&](const control::KeyboardEvent &keyboard) { return outcomeOf(postKeyboard(keyboard)); },
                          [&](const control::MouseEvent &mouse) { return outcomeOf(postMouse(mouse)); },
                          [&](const control::ScrollWheelEvent &scroll) { return outcomeOf(postScroll(scroll)); },
                          [this](const control::TextEvent &text) { return postText(text); },
                          [this](const control::MediaKeyEvent &media) { return postMediaKey(media); },
                      },
                      event);
}

void X11EventServices::runBacklog()
{
    while (!m_backlog.isEmpty()) {
        const Outcome outcome = run(m_backlog.front().item);
        if (outcome == Outcome::waiting) {
            runBacklogAtRebindTime();
            return;
        }
        if (outcome == Outcome::failed) {
            qCDebug(x11EventsLog, "an event that waited behind a text could not be posted");
        }
        m_backlog.popFront();
    }
}

void X11EventServices::runBacklogAtRebindTime()
{
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(m_spares.untilRebind());
    m_backlogTimer.start(std::max(wait, std::chrono::milliseconds{0}));
}

bool X11EventServices::postKeyboard(const control::KeyboardEvent &event)
{
    const auto keycode = xKeycodeForVirtualKey(event.virtualKey);
    if (!keycode) {
        return false;
    }
    if (!event.keyDown) {
        const bool released = m_device.releaseKey(*keycode);
        m_device.flush();
        return released;
    }
    const bool posted = xkb::pressWithFlags(m_device, *keycode, event.flags);
    m_device.flush();
    return posted;
}

bool X11EventServices::postMouse(const control::MouseEvent &event)
{
    // clickState is not used: X clients tell a double click from two clicks
    // by the time between them, which posting in order preserves.
    const double scale = m_connection.scaleFactor();
    const auto x = toDevicePixels(event.position.x, scale);
    const auto y = toDevicePixels(event.position.y, scale);
    if (!x || !y) {
        return false;
    }
    bool posted = false;
    switch (event.type) {
    case control::MouseEventType::mouseMoved:
    case control::MouseEventType::leftMouseDragged:
        // Motion alone may wait for the end of a backlog: nobody sees the
        // pointer in between, and every other kind of input sends it first.
        m_connection.flushWhenIdle();
        return m_device.moveTo(*x, *y);
    case control::MouseEventType::leftMouseDown:
        posted = m_device.moveToUnlessThere(*x, *y) && m_device.pressButton(leftButton);
        break;
    case control::MouseEventType::leftMouseUp:
        posted = m_device.moveToUnlessThere(*x, *y) && m_device.releaseButton(leftButton);
        break;
    case control::MouseEventType::rightMouseDown:
        posted = m_device.moveToUnlessThere(*x, *y) && m_device.pressButton(rightButton);
        break;
    case control::MouseEventType::rightMouseUp:
        posted = m_device.moveToUnlessThere(*x, *y) && m_device.releaseButton(rightButton);
        break;
    default:
        return false;
    }
    m_device.flush();
    return posted;
}

bool X11EventServices::postScroll(const control::ScrollWheelEvent &event)
{
    const ScrollAccumulator::Clicks clicks = m_scroll.add(event);
    const bool posted = clickWheel(clicks.vertical, verticalWheel.positive, verticalWheel.negative)
                        && clickWheel(clicks.horizontal, horizontalWheel.positive, horizontalWheel.negative);
    m_device.flush();
    return posted;
}

bool X11EventServices::clickWheel(std::int64_t clicks, unsigned positiveButton, unsigned negativeButton)
{
    const unsigned button = clicks > 0 ? positiveButton : negativeButton;
    for (std::int64_t click = 0; click < std::abs(clicks); ++click) {
        if (!m_device.pressButton(button) || !m_device.releaseButton(button)) {
            return false;
        }
    }
    return true;
}

X11EventServices::Outcome X11EventServices::postText(const control::TextEvent &event)
{
    if (m_plan.empty() && !planText(event.text)) {
        return Outcome::failed;
    }
    return typePlannedText();
}

bool X11EventServices::planText(const QString &text)
{
    if (!refreshKeymap()) {
        return false;
    }
    // Every character is looked up before the first is typed, so that a
    // text the layout and the spare keycodes cannot type posts nothing.
    const XTestDevice::KeySet &spares = m_spares.keycodes();
    m_plan = m_keystrokes.findText(text, spares);
    const bool needsSpare = std::any_of(m_plan.begin(), m_plan.end(),
                                        [](const xkb::CharacterKeystroke &planned) { return !planned.keystroke; });
    if (needsSpare && spares.none()) {
        m_plan.clear();
        return false;
    }
    return true;
}

X11EventServices::Outcome X11EventServices::typePlannedText()
{
    // Characters go out in batches: as many as the spare keycodes can type
    // together, so that all their bindings reach clients before their keys.
    std::size_t &next = m_plannedDone;
    while (next < m_plan.size()) {
        std::size_t end = next;
        auto reservation = SpareKeycodes::Reservation::reserved;
        while (end < m_plan.size() && reservation == SpareKeycodes::Reservation::reserved) {
            if (!m_plan[end].keystroke) {
                reservation = m_spares.reserve(m_plan[end].keysym, m_device.heldKeys());
            }
            end += reservation == SpareKeycodes::Reservation::reserved ? 1 : 0;
        }
        if (end == next && reservation == SpareKeycodes::Reservation::tooEarly) {
            return Outcome::waiting;
        }
        if (end == next) {
            return stopText("every spare keycode is held down");
        }
        // A refused binding leaves its characters without a keycode: those
        // before the first of them are still typed.
        const bool bound = m_spares.commit();
        while (next < end && typeCharacter(m_plan[next])) {
            ++next;
        }
        m_device.flush();
        m_spares.batchSent();
        if (next < end) {
            return stopText(bound ? "the keyboard did not take a character"
                                  : "the server refused to bind spare keycodes");
        }
    }
    m_plan.clear();
    m_plannedDone = 0;
    return Outcome::posted;
}

X11EventServices::Outcome X11EventServices::stopText(const char *reason)
{
    qCWarning(x11EventsLog, "%s: %zu of %zu characters typed, the rest of the text is dropped", reason, m_plannedDone,
              m_plan.size());
    m_plan.clear();
    m_plannedDone = 0;
    return Outcome::failed;
}

bool X11EventServices::typeCharacter(const xkb::CharacterKeystroke &character)
{
    if (character.keystroke) {
        return xkb::typeKeystroke(m_device, *character.keystroke);
    }
    const auto keycode = m_spares.keycodeOf(character.keysym);
    return keycode && m_device.pressKey(*keycode) && m_device.releaseKey(*keycode);
}

X11EventServices::Outcome X11EventServices::postMediaKey(const control::MediaKeyEvent &event)
{
    const auto index = xkb::mediaKeyIndex(event.key);
    if (!index) {
        return Outcome::failed;
    }
    xkb_keycode_t &heldKeycode = m_mediaKeycodes[*index];
    if (!event.keyDown && heldKeycode != 0) {
        const bool released = m_device.releaseKey(heldKeycode);
        heldKeycode = 0;
        m_device.flush();
        return released ? Outcome::posted : Outcome::failed;
    }
    if (!refreshKeymap()) {
        return Outcome::failed;
    }
    // The key must type its keysym with no modifier: the layout's own key,
    // or else a spare keycode bound to it.
    const xkb_keysym_t keysym = xkb::mediaKeys[*index].keysym;
    std::optional<xkb_keycode_t> keycode;
    if (const auto keystroke =
            m_keystrokes.find(keysym, xkb::KeystrokeFinder::Modifiers::forbidden, m_spares.keycodes())) {
        keycode = keystroke->keycode;
    } else {
        const SpareKeycodes::Reservation reservation = m_spares.reserve(keysym, m_device.heldKeys());
        if (reservation == SpareKeycodes::Reservation::tooEarly) {
            return Outcome::waiting;
        }
        if (reservation == SpareKeycodes::Reservation::full || !m_spares.commit()) {
            return Outcome::failed;
        }
        keycode = m_spares.keycodeOf(keysym);
    }
    if (!keycode) {
        return Outcome::failed;
    }
    const bool posted = event.keyDown ? m_device.pressKey(*keycode) : m_device.releaseKey(*keycode);
    heldKeycode = event.keyDown && posted ? *keycode : 0;
    m_device.flush();
    m_spares.batchSent();
    return posted ? Outcome::posted : Outcome::failed;
}

bool X11EventServices::refreshKeymap()
{
    m_connection.waitForServer();
    return m_keymap.refresh();
}

} // namespace quillfern::platform::x11
