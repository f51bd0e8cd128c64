#pragma once

#include <QProcessEnvironment>
#include <QString>

namespace quillfern::platform::xkb {

// The names a keymap is compiled from (rules, model, layout, variant,
// options). An empty name leaves xkbcommon's built-in default.
struct XkbRuleNames {
    QString rules;
    QString model;
    QString layout;
    QString variant;
    QString options;

    friend bool operator==(const XkbRuleNames &, const XkbRuleNames &) = default;
};

// Debian's record of the console and default session keyboard.
inline constexpr const char *systemKeyboardFile = "/etc/default/keyboard";

// Without a display server to ask, the layout is taken from where Wayland
// compositors take theirs by default: the XKB_DEFAULT_* variables first,
// then `keyboardFile` (XKBMODEL, XKBLAYOUT, XKBVARIANT, XKBOPTIONS), name by
// name. A variant only comes with the layout it belongs to. The file is read
// as KEY="value" lines, never run.
XkbRuleNames readRuleNames(const QProcessEnvironment &environment, const QString &keyboardFile);

} // namespace quillfern::platform::xkb
