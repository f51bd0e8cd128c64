#include "platform/linux/portal/PortalEventServices.h"

#include "control/VirtualKey.h"
#include "platform/linux/input/ScrollAccumulator.h"
#include "platform/linux/xkb/DeviceKeys.h"
#include "platform/linux/xkb/VirtualKeyTable.h"

#include <QLoggingCategory>

#include <linux/input-event-codes.h>

#include <algorithm>

namespace quillfern::platform::portal {

namespace {

Q_LOGGING_CATEGORY(portalTextLog, "quillfern.portal.text")

// Pixels beyond this in one scroll event are cut short, as the other
// backends cut their wheel clicks.
constexpr std::int32_t maxScrollPixelsPerEvent =
    ScrollAccumulator::maxClicksPerEvent * ScrollAccumulator::pixelsPerClick;

// Key and button states of NotifyKeyboardKeycode and NotifyPointerButton.
constexpr double released = 0;
constexpr double pressed = 1;

bool isPointerButton(std::uint16_t code)
{
    return code >= BTN_MOUSE && code < BTN_JOYSTICK;
}

std::int32_t limitedScroll(std::int32_t pixels)
{
    return std::clamp(pixels, -maxScrollPixelsPerEvent, maxScrollPixelsPerEvent);
}

} // namespace

PortalEventServices::PortalEventServices(RemoteDesktopSession &session, const xkb::KeymapSource &keymap,
                                         ClipboardPaste *paste)
    : m_session(session)
    , m_keymap(keymap)
    , m_keystrokes(keymap)
    , m_unpressable(xkb::keycodesOffTheDevice())
    , m_actions(*this, EvdevActionBuilder::Motion::fractions)
    , m_paste(paste)
{
    // A session's keys and buttons go with it: a new one starts with none
    // down, and nothing of the old one's input waiting.
    // Motion that never goes out must not move the tracked pointer either.
    m_sessionStops = QObject::connect(&m_session, &RemoteDesktopSession::stopping, &m_session,
                                      [this] { m_actions.forgetMotion(waitingMotion(std::nullopt)); });
    m_sessionEnds = QObject::connect(&m_session, &RemoteDesktopSession::stateChanged, &m_session, [this] {
        if (m_session.state() != RemoteDesktopSession::State::started) {
            m_actions.setHeldKeys({});
            m_heldBack.clear();
        }
    });
    if (m_paste != nullptr) {
        m_pasteEnds = QObject::connect(m_paste, &ClipboardPaste::finished, m_paste, [this] { sendHeldBack(); });
    }
}

PortalEventServices::~PortalEventServices()
{
    QObject::disconnect(m_sessionStops);
    QObject::disconnect(m_sessionEnds);
    QObject::disconnect(m_pasteEnds);
}

bool PortalEventServices::post(const control::SynthesizedEvent &event, control::PhoneId phone)
{
    if (m_session.state() == RemoteDesktopSession::State::closed) {
        m_session.startAgainAfterClose();
        return false;
    }
    if (m_session.state() != RemoteDesktopSession::State::started || isOverloaded(phone)) {
        return false;
    }
    m_overloaded.erase(phone);
    const EvdevActionBuilder::Snapshot actionsBefore = m_actions.snapshot();
    const bool built = m_actions.build(event);
    if (!send(phone)) {
        // Nothing of the event went out, so nothing of it is tracked.
        m_actions.restore(actionsBefore);
        return false;
    }
    return built;
}

void PortalEventServices::endPhone(control::PhoneId phone)
{
    // Typing what a phone that is gone left behind, into whatever has the
    // focus by the time it would come out, would surprise the user more than
    // losing it. What other phones sent is theirs to lose.
    const control::Point dropped = waitingMotion(phone);
    m_session.dropWaitingCalls(phone);
    m_heldBack.drop(phone);
    m_actions.forgetMotion(dropped);
    m_overloaded.erase(phone);
    if (m_paste != nullptr && m_paste->isBusy() && m_pastingPhone == phone) {
        m_paste->abandon();
        // An abandoned paste that had not touched the clipboard is over at
        // once, and says nothing: what other phones held back behind it goes.
        sendHeldBack();
    }
    // What the session keeps was built with the keys down that went out, and
    // lets go of some itself: behind it, a release of what is up would leave
    // mutter counting it below zero. The keys down then go up ahead of what
    // waits behind a paste, since another phone's paste chord and keys would
    // press along with them, unless what is held back lets go of a key next:
    // the phone that pressed it still means to hold it.
    const xkb::EvdevKeySet downAheadOfHeldBack = keysDownOnceTheSessionsCallsAreOut();
    xkb::KeysReleasedNext releasedNext;
    for (const HeldBackInput::Held &held : m_heldBack.steps()) {
        const auto *call = std::get_if<InputCall>(&held.step);
        if (const auto key = call != nullptr ? call->keyChange() : std::nullopt) {
            releasedNext.note(key->code, key->down);
        }
    }
    buildReleases(downAheadOfHeldBack & ~releasedNext.keys());
    for (const InputCall &call : m_calls) {
        m_session.notify(call, control::noPhone);
    }
    xkb::EvdevKeySet downOnceAllIsSent = downAheadOfHeldBack & releasedNext.keys();
    for (const HeldBackInput::Held &held : m_heldBack.steps()) {
        if (const auto *call = std::get_if<InputCall>(&held.step)) {
            applyKeyChange(downOnceAllIsSent, *call);
        }
    }
    buildReleases(downOnceAllIsSent);
    for (const InputCall &call : m_calls) {
        sendOrHoldBack(call, control::noPhone);
    }
    m_calls.clear();
}

void PortalEventServices::releaseAll()
{
    const control::Point dropped = waitingMotion(std::nullopt);
    m_session.dropWaitingCalls();
    m_heldBack.clear();
    m_actions.forgetMotion(dropped);
    m_overloaded.clear();
    if (m_paste != nullptr) {
        m_paste->abandon();
    }
    buildReleases(keysDownOnceTheSessionsCallsAreOut());
    // Nothing waits any more; the releases go at once, even past the bound:
    // they are few, and leaving a key down would be worse.
    for (const InputCall &call : m_calls) {
        m_session.notify(call, control::noPhone);
    }
    m_calls.clear();
}

control::Point PortalEventServices::waitingMotion(std::optional<control::PhoneId> phone) const
{
    control::Point motion;
    const auto add = [&motion, phone](control::PhoneId of, const InputCall &call) {
        if ((!phone || of == *phone) && call.method == InputCall::Method::pointerMotion) {
            motion = {motion.x + call.first, motion.y + call.second};
        }
    };
    const WaitingCalls &waiting = m_session.waitingCalls();
    for (std::size_t i = 0; i < waiting.size(); ++i) {
        add(waiting[i].phone, waiting[i].item);
    }
    for (const HeldBackInput::Held &held : m_heldBack.steps()) {
        if (const auto *call = std::get_if<InputCall>(&held.step)) {
            add(held.phone, *call);
        }
    }
    return motion;
}

void PortalEventServices::applyKeyChange(xkb::EvdevKeySet &held, const InputCall &call)
{
    if (const auto key = call.keyChange()) {
        held.set(key->code, key->down);
    }
}

xkb::EvdevKeySet PortalEventServices::keysDownOnceTheSessionsCallsAreOut() const
{
    // What was dropped never pressed anything; what went out did, and what
    // the session keeps will.
    xkb::EvdevKeySet held = m_session.keysDown();
    const WaitingCalls &waiting = m_session.waitingCalls();
    for (std::size_t i = 0; i < waiting.size(); ++i) {
        applyKeyChange(held, waiting[i].item);
    }
    return held;
}

void PortalEventServices::buildReleases(const xkb::EvdevKeySet &held)
{
    m_calls.clear();
    m_pastes.clear();
    m_actions.releaseAll(held);
}

bool PortalEventServices::isOverloaded(control::PhoneId phone) const
{
    return m_overloaded.contains(phone) && waitingOf(phone) > 0;
}

std::size_t PortalEventServices::waitingOf(control::PhoneId phone) const
{
    return m_session.waitingCalls().waitingOf(phone) + m_heldBack.units(phone);
}

bool PortalEventServices::addScroll(const control::ScrollWheelEvent &event)
{
    if (!has(DeviceType::pointer)) {
        return false;
    }
    if (event.phase == control::ScrollPhase::ended) {
        m_calls.push_back({InputCall::Method::pointerAxisEnd, 0, 0});
        return true;
    }
    // The portal's axes grow downwards and to the right, like the wheel of a
    // Wayland pointer, while the phone's amounts grow upwards and leftwards.
    const auto dx = static_cast<double>(-limitedScroll(event.horizontal));
    const auto dy = static_cast<double>(-limitedScroll(event.vertical));
    if (dx != 0 || dy != 0) {
        m_calls.push_back({InputCall::Method::pointerAxis, dx, dy});
    }
    return true;
}

bool PortalEventServices::addText(const control::TextEvent &event)
{
    if (m_keymap.keymap() == nullptr || m_keymap.state() == nullptr || !has(DeviceType::keyboard)) {
        return false;
    }
    const std::vector<xkb::CharacterKeystroke> typed = m_keystrokes.findText(event.text, m_unpressable);
    const bool onTheLayout = std::all_of(typed.cbegin(), typed.cend(),
                                         [](const auto &character) { return character.keystroke.has_value(); });
    if (!onTheLayout && (m_paste == nullptr || !m_paste->isAvailable())) {
        qCInfo(portalTextLog, "a text with characters the keyboard layout lacks is not typed: the desktop shares "
                              "no clipboard to paste them through");
        return false;
    }
    QString offTheLayout;
    const auto pasteWhatCame = [&] {
        if (!offTheLayout.isEmpty()) {
            m_pastes.emplace_back(m_calls.size(), std::exchange(offTheLayout, QString()));
        }
    };
    for (const xkb::CharacterKeystroke &character : typed) {
        if (character.keystroke) {
            pasteWhatCame();
            xkb::typeKeystroke(m_actions, *character.keystroke);
        } else {
            offTheLayout.append(QString::fromUcs4(&character.character, 1));
        }
    }
    pasteWhatCame();
    return true;
}

void PortalEventServices::addMotion(double dx, double dy)
{
    m_calls.push_back({InputCall::Method::pointerMotion, dx, dy});
}

void PortalEventServices::addKey(std::uint16_t code, bool down)
{
    m_calls.push_back({isPointerButton(code) ? InputCall::Method::pointerButton : InputCall::Method::keyboardKeycode,
                       static_cast<double>(code), down ? pressed : released});
}

bool PortalEventServices::has(std::uint32_t deviceType) const
{
    return (m_session.devices() & deviceType) != 0;
}

bool PortalEventServices::send(control::PhoneId phone)
{
    std::size_t pastedUnits = 0;
    for (const auto &[before, text] : m_pastes) {
        pastedUnits += static_cast<std::size_t>(text.size());
    }
    if (waitingOf(phone) + m_calls.size() + pastedUnits > maxCallsAwaitingReply) {
        m_calls.clear();
        m_pastes.clear();
        m_overloaded.insert(phone);
        return false;
    }
    bool sent = true;
    auto paste = m_pastes.begin();
    for (std::size_t index = 0; index <= m_calls.size(); ++index) {
        for (; paste != m_pastes.end() && paste->first == index; ++paste) {
            sent = sendOrHoldBack(std::move(paste->second), phone) && sent;
        }
        if (index < m_calls.size()) {
            sent = sendOrHoldBack(m_calls[index], phone) && sent;
        }
    }
    m_calls.clear();
    m_pastes.clear();
    return sent;
}

bool PortalEventServices::sendOrHoldBack(Step step, control::PhoneId phone)
{
    if (!m_heldBack.empty() || (m_paste != nullptr && m_paste->isBusy())) {
        m_heldBack.push(phone, std::move(step));
        return true;
    }
    if (auto *text = std::get_if<QString>(&step)) {
        startPaste(std::move(*text), phone);
        return true;
    }
    return m_session.notify(std::get<InputCall>(step), phone);
}

void PortalEventServices::startPaste(QString text, control::PhoneId phone)
{
    m_pastingPhone = phone;
    m_paste->paste(std::move(text), [this] { postPasteChord(); });
}

void PortalEventServices::postPasteChord()
{
    // Programs find their shortcuts by the keysym, and fall back on the key
    // where the active layout has no Latin letters.
    const auto v = m_keystrokes.find(XKB_KEY_v, xkb::KeystrokeFinder::Modifiers::forbidden, m_unpressable);
    xkb::Keystroke chord{v ? v->keycode : static_cast<xkb_keycode_t>(KEY_V + xkb::evdevKeycodeOffset)};
    chord.modifiers[0] = xkb::keycodeForVirtualKey(control::VirtualKey::control).value();
    chord.modifierCount = 1;
    // Nothing waits to be sent now, so the session's keys are the desktop's;
    // the keys built for what waits behind the paste are not down yet.
    const xkb::EvdevKeySet heldOnceAllIsSent = m_actions.heldKeys();
    m_actions.setHeldKeys(m_session.keysDown());
    xkb::typeKeystroke(m_actions, chord);
    m_actions.setHeldKeys(heldOnceAllIsSent);
    // The chord goes ahead of what waits behind the paste.
    for (const InputCall &call : m_calls) {
        m_session.notify(call, m_pastingPhone);
    }
    m_calls.clear();
}

void PortalEventServices::sendHeldBack()
{
    while (!m_heldBack.empty() && !m_paste->isBusy()) {
        HeldBackInput::Held held = m_heldBack.pop();
        if (auto *text = std::get_if<QString>(&held.step)) {
            startPaste(std::move(*text), held.phone);
        } else {
            m_session.notify(std::get<InputCall>(held.step), held.phone);
        }
    }
}

} // namespace quillfern::platform::portal
