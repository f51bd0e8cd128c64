#include "control/ShortcutProfile.h"

#include "control/VirtualKey.h"

#include <QStringList>

namespace quillfern::control {

namespace {

Chord commandChord(ChordKey key)
{
    return {{VirtualKey::command}, EventFlags::command, std::move(key)};
}

// Control plus a letter as the layout types it. When the layout has no key for
// the letter (a Cyrillic or Greek layout), the key at the letter's US position
// is pressed, which is what applications match Control shortcuts against.
Chord controlLetter(const QString &letter, std::uint16_t usPosition)
{
    return {{VirtualKey::control}, EventFlags::control, ChordKey::typing(letter, usPosition)};
}

Chord tap(std::uint16_t key)
{
    return {{}, EventFlags::none, ChordKey::fixed(key)};
}

namespace UsPosition {
constexpr std::uint16_t w = 13;
constexpr std::uint16_t t = 17;
constexpr std::uint16_t q = 12;
constexpr std::uint16_t a = VirtualKey::ansiA;
constexpr std::uint16_t c = VirtualKey::ansiC;
constexpr std::uint16_t v = VirtualKey::ansiV;
constexpr std::uint16_t d = VirtualKey::ansiD;
} // namespace UsPosition

} // namespace

ShortcutProfile ShortcutProfile::original()
{
    ShortcutProfile profile;
    profile.switcherHeldKey = VirtualKey::command;
    profile.switcherFlags = EventFlags::command;
    profile.switcherKey = VirtualKey::tab;
    profile.search = commandChord(ChordKey::fixed(VirtualKey::space));
    profile.overview = {{VirtualKey::control}, EventFlags::control, ChordKey::fixed(VirtualKey::upArrow)};
    profile.showDesktop = {{VirtualKey::command, VirtualKey::option},
                           EventFlags::command | EventFlags::alternate,
                           ChordKey::fixed(VirtualKey::ansiD)};
    profile.copy = commandChord(ChordKey::fixed(VirtualKey::ansiC));
    profile.paste = commandChord(ChordKey::fixed(VirtualKey::ansiV));
    // Letter shortcuts follow the layout and post nothing when no key types
    // the letter.
    profile.close = commandChord(ChordKey::typing(QStringLiteral("w")));
    profile.newTab = commandChord(ChordKey::typing(QStringLiteral("t")));
    profile.quit = commandChord(ChordKey::typing(QStringLiteral("q")));
    profile.selectAll = commandChord(ChordKey::typing(QStringLiteral("a")));
    profile.superKeyName = QStringLiteral("Command");
    return profile;
}

ShortcutProfile ShortcutProfile::linuxDesktop(const QString &currentDesktop)
{
    ShortcutProfile profile;
    // Alt+Tab is the window switcher on every common Linux desktop; Alt stays
    // held so that repeated presses walk the list, as Command does on the phone's
    // model keyboard.
    profile.switcherHeldKey = VirtualKey::option;
    profile.switcherFlags = EventFlags::alternate;
    profile.switcherKey = VirtualKey::tab;
    // A tapped Super key opens the launcher's search on GNOME, Plasma and most
    // others.
    profile.search = tap(VirtualKey::command);
    // GNOME shows its window overview on a tapped Super; Plasma 6 binds the
    // overview to Meta+W.
    const bool plasma = currentDesktop.split(QLatin1Char(':')).contains(QStringLiteral("KDE"), Qt::CaseInsensitive);
    profile.overview =
        plasma ? Chord{{VirtualKey::command}, EventFlags::command, ChordKey::typing(QStringLiteral("w"), UsPosition::w)}
               : tap(VirtualKey::command);
    // Super+D shows the desktop on GNOME (with the usual extension), Plasma,
    // Cinnamon and Xfce.
    profile.showDesktop = {
        {VirtualKey::command}, EventFlags::command, ChordKey::typing(QStringLiteral("d"), UsPosition::d)};
    // Editing shortcuts use Control on Linux.
    profile.copy = controlLetter(QStringLiteral("c"), UsPosition::c);
    profile.paste = controlLetter(QStringLiteral("v"), UsPosition::v);
    profile.close = controlLetter(QStringLiteral("w"), UsPosition::w);
    profile.newTab = controlLetter(QStringLiteral("t"), UsPosition::t);
    profile.quit = controlLetter(QStringLiteral("q"), UsPosition::q);
    profile.selectAll = controlLetter(QStringLiteral("a"), UsPosition::a);
    profile.superKeyName = plasma ? QStringLiteral("Meta") : QStringLiteral("Super");
    return profile;
}

} // namespace quillfern::control
