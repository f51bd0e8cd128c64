#include "ui/ShortcutTileEditor.h"

#include "control/VirtualKey.h"
#include "platform/linux/xkb/VirtualKeyTable.h"

#include <QKeySequence>
#include <QVariantMap>

#include <algorithm>
#include <array>

namespace quillfern::ui {

namespace {

struct TileModifierKey {
    Qt::KeyboardModifier qt;
    std::uint64_t flag;
};

constexpr std::array<TileModifierKey, 4> modifierKeys = {{
    {Qt::ControlModifier, control::EventFlags::control},
    {Qt::AltModifier, control::EventFlags::alternate},
    {Qt::ShiftModifier, control::EventFlags::shift},
    {Qt::MetaModifier, control::EventFlags::command},
}};

struct NamedKey {
    std::uint16_t virtualKey;
    Qt::Key qt;
};

// Keys that type no text of their own, for Qt to name in the user's
// language; the others are named by what they type in the current layout.
// clang-format off
constexpr std::array<NamedKey, 31> namedKeys = {{
    {0x24, Qt::Key_Return}, {0x4C, Qt::Key_Enter}, {0x30, Qt::Key_Tab}, {0x31, Qt::Key_Space},
    {0x33, Qt::Key_Backspace}, {0x35, Qt::Key_Escape}, {0x75, Qt::Key_Delete}, {0x72, Qt::Key_Insert},
    {0x73, Qt::Key_Home}, {0x77, Qt::Key_End}, {0x74, Qt::Key_PageUp}, {0x79, Qt::Key_PageDown},
    {0x7B, Qt::Key_Left}, {0x7C, Qt::Key_Right}, {0x7D, Qt::Key_Down}, {0x7E, Qt::Key_Up},
    {0x46, Qt::Key_Print}, {0x6E, Qt::Key_Menu}, {0x7A, Qt::Key_F1}, {0x78, Qt::Key_F2},
    {0x63, Qt::Key_F3}, {0x76, Qt::Key_F4}, {0x60, Qt::Key_F5}, {0x61, Qt::Key_F6},
    {0x62, Qt::Key_F7}, {0x64, Qt::Key_F8}, {0x65, Qt::Key_F9}, {0x6D, Qt::Key_F10},
    {0x67, Qt::Key_F11}, {0x6F, Qt::Key_F12}, {0x69, Qt::Key_F13},
}};
// clang-format on

} // namespace

ShortcutTileEditor::ShortcutTileEditor(control::ShortcutTiles &tiles, control::KeyboardLayout &layout, QObject *parent)
    : QObject(parent)
    , m_tiles(tiles)
    , m_layout(layout)
{
    connect(&m_tiles, &control::ShortcutTiles::changed, this, &ShortcutTileEditor::tilesChanged);
}

void ShortcutTileEditor::startRecording()
{
    m_recording = true;
    emit recordingChanged();
}

void ShortcutTileEditor::cancelRecording()
{
    if (!m_recording)
        return;
    m_recording = false;
    emit recordingChanged();
}

bool ShortcutTileEditor::recordKey(quint32 nativeScanCode, int modifiers)
{
    if (!m_recording)
        return false;
    const std::optional<std::uint16_t> key = platform::xkb::virtualKeyForKeycode(nativeScanCode);
    if (!key)
        return true;
    control::TileChord chord{0, *key};
    for (const TileModifierKey &modifier : modifierKeys) {
        if (modifiers & modifier.qt)
            chord.modifiers |= modifier.flag;
    }
    if (chord == control::TileChord{0, control::VirtualKey::escape}) {
        cancelRecording();
        return true;
    }
    if (!control::isAcceptedTileChord(chord))
        return true;
    m_recorded = chord;
    emit recordedChanged();
    cancelRecording();
    return true;
}

bool ShortcutTileEditor::add(const QString &name)
{
    if (!m_recorded || !m_tiles.add(name, *m_recorded))
        return false;
    m_recorded.reset();
    emit recordedChanged();
    return true;
}

void ShortcutTileEditor::remove(qint64 id)
{
    m_tiles.remove(id);
}

QVariantList ShortcutTileEditor::tilesValue() const
{
    QVariantList list;
    for (const control::ShortcutTile &tile : m_tiles.tiles()) {
        list.append(QVariantMap{
            {QStringLiteral("id"), QVariant::fromValue<qint64>(tile.id)},
            {QStringLiteral("name"), tile.name},
            {QStringLiteral("chord"), chordText(tile.chord)},
        });
    }
    return list;
}

bool ShortcutTileEditor::isFull() const
{
    return m_tiles.tiles().size() >= control::ShortcutTileLimits::tiles;
}

QString ShortcutTileEditor::recordedText() const
{
    return m_recorded ? chordText(*m_recorded) : QString();
}

int ShortcutTileEditor::nameLength() const
{
    return static_cast<int>(control::ShortcutTileLimits::nameLength);
}

QString ShortcutTileEditor::chordText(const control::TileChord &chord) const
{
    Qt::KeyboardModifiers modifiers;
    for (const TileModifierKey &modifier : modifierKeys) {
        if (chord.modifiers & modifier.flag)
            modifiers |= modifier.qt;
    }
    const auto named = std::find_if(namedKeys.begin(), namedKeys.end(),
                                    [&chord](const NamedKey &key) { return key.virtualKey == chord.key; });
    if (named != namedKeys.end())
        return QKeySequence(QKeyCombination(modifiers, named->qt)).toString(QKeySequence::NativeText);
    // A key that types nothing printable in the current layout is shown as
    // a question mark rather than as nothing.
    const QString typed = m_layout.textForKey(chord.key).toUpper();
    const char16_t shown = typed.size() == 1 && typed.at(0).isPrint() ? typed.at(0).unicode() : u'?';
    return QKeySequence(QKeyCombination(modifiers, static_cast<Qt::Key>(shown))).toString(QKeySequence::NativeText);
}

} // namespace quillfern::ui
