#pragma once

#include "control/KeyboardLayout.h"
#include "control/ShortcutTiles.h"

#include <QObject>
#include <QString>
#include <QVariantList>

#include <optional>

namespace quillfern::ui {

// The panel's way to make and remove the user's shortcut tiles: a name,
// and a chord recorded as the keys the user presses, by their place on the
// keyboard rather than the text they type.
class ShortcutTileEditor : public QObject {
    Q_OBJECT
    // Maps of id, name and chord (the chord as the desktop writes it).
    Q_PROPERTY(QVariantList tiles READ tilesValue NOTIFY tilesChanged)
    Q_PROPERTY(bool full READ isFull NOTIFY tilesChanged)
    Q_PROPERTY(bool recording READ isRecording NOTIFY recordingChanged)
    // The chord recorded for the next tile, as the desktop writes it; empty
    // before one is.
    Q_PROPERTY(QString recorded READ recordedText NOTIFY recordedChanged)
    Q_PROPERTY(int nameLength READ nameLength CONSTANT)

public:
    ShortcutTileEditor(control::ShortcutTiles &tiles, control::KeyboardLayout &layout, QObject *parent = nullptr);

    // The next chord pressed becomes the next tile's.
    Q_INVOKABLE void startRecording();
    // Stops recording, keeping the chord recorded before, if any.
    Q_INVOKABLE void cancelRecording();
    // A key pressed in the panel, with Qt's native scan code (the XKB
    // keycode) and keyboard modifiers; true when recording took it. A
    // modifier alone waits for the key it goes with, and Escape alone stops
    // recording.
    Q_INVOKABLE bool recordKey(quint32 nativeScanCode, int modifiers);
    // Adds a tile of `name` and the recorded chord; false, with nothing
    // changed, when there is no chord yet or the name is not accepted.
    Q_INVOKABLE bool add(const QString &name);
    Q_INVOKABLE void remove(qint64 id);

signals:
    void tilesChanged();
    void recordingChanged();
    void recordedChanged();

private:
    QVariantList tilesValue() const;
    bool isFull() const;
    bool isRecording() const { return m_recording; }
    QString recordedText() const;
    int nameLength() const;
    QString chordText(const control::TileChord &chord) const;

    control::ShortcutTiles &m_tiles;
    control::KeyboardLayout &m_layout;
    bool m_recording = false;
    std::optional<control::TileChord> m_recorded;
};

} // namespace quillfern::ui
