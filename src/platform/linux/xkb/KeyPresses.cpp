/*
 * Turns key events and text into presses and releases on a KeyPresser. Both routes meet in
 * holdAround, which presses the modifiers that are missing, runs the key action and lets go of
 * just those it added. An event names a virtual key and carries flags, so its modifiers come from
 * a fixed table; text is looked up by a KeystrokeFinder, whose keystrokes bring their own. A
 * failure makes the result false, but the added modifiers are still released.
 */
#include "platform/linux/xkb/KeyPresses.h"

#include "control/VirtualKey.h"
#include "platform/linux/xkb/VirtualKeyTable.h"

#include <QLoggingCategory>

#include <array>
#include <span>

namespace quillfern::platform::xkb {

namespace {

Q_LOGGING_CATEGORY(keyPressesLog, "quillfern.keys")

// A modifier that a key event's flags can ask for, and the keys that give it.
struct FlagModifier {
    std::uint64_t flag;
    xkb_keycode_t leftKey;
    xkb_keycode_t rightKey;
};

// Modifier keys are all in the virtual-key table.
constexpr xkb_keycode_t modifierKeycode(std::uint16_t virtualKey)
{
    // The table below is constexpr, so a virtual key without a keycode would make value() throw
    // during constant evaluation and stop the build.
    return keycodeForVirtualKey(virtualKey).value();
}

constexpr std::array<FlagModifier, 4> flagModifiers{{
    {control::EventFlags::shift, modifierKeycode(control::VirtualKey::shift),
     modifierKeycode(control::VirtualKey::rightShift)},
    {control::EventFlags::control, modifierKeycode(control::VirtualKey::control),
     modifierKeycode(control::VirtualKey::rightControl)},
    {control::EventFlags::alternate, modifierKeycode(control::VirtualKey::option),
     modifierKeycode(control::VirtualKey::rightOption)},
    {control::EventFlags::command, modifierKeycode(control::VirtualKey::command),
     modifierKeycode(control::VirtualKey::rightCommand)},
}};

constexpr bool fitsXKeycodes(const std::array<FlagModifier, 4> &modifiers)
{
    for (const FlagModifier &modifier : modifiers) {
        if (modifier.leftKey > highestXKeycode || modifier.rightKey > highestXKeycode) {
            return false;
        }
    }
    return true;
}
static_assert(fitsXKeycodes(flagModifiers), "an X server can press every modifier a flag asks for");

constexpr std::size_t maxAddedModifiers = flagModifiers.size();
// holdAround fills its array without a bounds check, so a keystroke must not name more modifiers
// than fit.
static_assert(std::tuple_size_v<decltype(Keystroke::modifiers)> <= maxAddedModifiers);

// Presses each of `modifiers` that is not held yet, then runs `press`, then
// releases the modifiers it pressed, the last first.
template <typename Press>
bool holdAround(KeyPresser &keys, std::span<const xkb_keycode_t> modifiers, Press &&press)
{
    std::array<xkb_keycode_t, maxAddedModifiers> added{};
    std::size_t addedCount = 0;
    bool posted = true;
    for (const xkb_keycode_t modifier : modifiers) {
        if (!keys.isKeyHeld(modifier)) {
            // The call stands left of && so that an earlier failure cannot skip it; even a failed
            // press is recorded and gets its release.
            posted = keys.pressKey(modifier) && posted;
            added[addedCount++] = modifier;
        }
    }
    posted = press() && posted;
    while (addedCount > 0) {
        posted = keys.releaseKey(added[--addedCount]) && posted;
    }
    return posted;
}

} // namespace

bool pressWithFlags(KeyPresser &keys, xkb_keycode_t keycode, std::uint64_t flags)
{
    std::array<xkb_keycode_t, maxAddedModifiers> wanted{};
    std::size_t wantedCount = 0;
    for (const FlagModifier &modifier : flagModifiers) {
        // Left Shift with the shift flag set must not be wrapped in itself: holdAround would press
        // it, press it again as the key, then release it, and it would end up not held.
        const bool asked = (flags & modifier.flag) != 0 && keycode != modifier.leftKey && keycode != modifier.rightKey;
        if (asked && !keys.isKeyHeld(modifier.leftKey) && !keys.isKeyHeld(modifier.rightKey)) {
            wanted[wantedCount++] = modifier.leftKey;
        }
    }
    return holdAround(keys, std::span(wanted.data(), wantedCount), [&] { return keys.pressKey(keycode); });
}

bool typeKeystroke(KeyPresser &keys, const Keystroke &keystroke)
{
    // A failed press skips its own release, while holdAround still lets go of the modifiers.
    return holdAround(keys, std::span(keystroke.modifiers.data(), keystroke.modifierCount),
                      [&] { return keys.pressKey(keystroke.keycode) && keys.releaseKey(keystroke.keycode); });
}

bool postKeyEvent(KeyPresser &keys, const control::KeyboardEvent &event)
{
    const auto keycode = keycodeForVirtualKey(event.virtualKey);
    if (!keycode) {
        return false;
    }
    // A release needs no flags, since modifiers added for the press were let go right after it.
    return event.keyDown ? pressWithFlags(keys, *keycode, event.flags) : keys.releaseKey(*keycode);
}

bool typeText(KeyPresser &keys, KeystrokeFinder &finder, QStringView text, const KeycodeSet &excluded)
{
    bool complete = true;
    for (const CharacterKeystroke &typed : finder.findText(text, excluded)) {
        if (typed.keystroke) {
            complete = typeKeystroke(keys, *typed.keystroke) && complete;
        } else {
            qCDebug(keyPressesLog, "the layout has no key for U+%04X; it is left out",
                    static_cast<unsigned>(typed.character));
            complete = false;
        }
    }
    return complete;
}

} // namespace quillfern::platform::xkb
