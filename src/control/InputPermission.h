#pragma once

#include <QString>

#include <array>

namespace quillfern::control {

// The reasons the user is given while input cannot be injected. Each key
// names a pair of texts in the desktop's string tables, "<key>.title" and
// "<key>.body".
namespace refusalTexts {
// The X display cannot be opened, or offers no XTEST.
inline constexpr char x11[] = "input.x11";
// Nothing injects: no portal offers remote desktop and /dev/uinput cannot be
// written.
inline constexpr char uinput[] = "input.uinput";
// The desktop's own dialog waits for the user.
inline constexpr char portalAsking[] = "input.portal.asking";
// The desktop's dialog is up although the desktop was asked to remember the
// user's answer, and was handed it.
inline constexpr char portalAskingAgain[] = "input.portal.askingAgain";
inline constexpr char portalDeclined[] = "input.portal.declined";
// The desktop, or the user through its indicator, ended remote control, and
// asking once more did not bring it back.
inline constexpr char portalEnded[] = "input.portal.ended";
// The portal answered with an error.
inline constexpr char portalFailed[] = "input.portal.failed";

inline constexpr std::array all{x11,         uinput,      portalAsking, portalAskingAgain, portalDeclined,
                                portalEnded, portalFailed};
} // namespace refusalTexts

// What input cannot do although it is injected, named as the refusals are.
namespace limitationTexts {
// The desktop shares no clipboard with remote control, through which
// characters that the keyboard layout lacks would be pasted.
inline constexpr char portalNoPaste[] = "input.portal.noPaste";

inline constexpr std::array all{portalNoPaste};
} // namespace limitationTexts

// The desktop's own question that grants input, where its user can be
// asked it again. Only some ways in have one: an X server offers XTEST or it
// does not, and access to /dev/uinput comes from a udev rule.
class PermissionQuestion {
public:
    virtual ~PermissionQuestion() = default;
    // True when asking again may help now: the desktop's own dialog was
    // declined, or the desktop ended remote control.
    virtual bool canAskAgain() const = 0;
    virtual void askAgain() = 0;
};

// Whether this process may inject input into the desktop session right now,
// and if not, why. Cheap enough to ask every few seconds.
class InputPermission {
public:
    virtual ~InputPermission() = default;
    virtual bool canInjectInput() const = 0;
    // Why input cannot be injected, for the user: the key of a pair of texts,
    // "<key>.title" and "<key>.body", in the desktop's string tables. Read only
    // while canInjectInput() is false.
    virtual QString refusalTextKey() const = 0;
    // The same in technical English, for the log; empty while input can be injected.
    virtual QString failureReason() const = 0;
    // While input can be injected: the key of a pair of texts that say what
    // it still cannot do, or empty when it can do everything.
    virtual QString limitationTextKey() const { return {}; }
    // The question that grants input, where the desktop has one; null where
    // nobody can be asked.
    virtual PermissionQuestion *question() { return nullptr; }
};

} // namespace quillfern::control
