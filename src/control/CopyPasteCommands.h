#pragma once

#include "control/ChordPoster.h"
#include "control/Clipboard.h"
#include "control/ResponseSender.h"
#include "control/ShortcutProfile.h"

#include <QObject>

#include <chrono>

namespace quillfern::control {

// Copy and paste in the frontmost application, each confirmed to the phone.
// A copy is confirmed once the clipboard changes, or refused when it has not
// changed after `maxTicks` looks; several copies may be watched at once.
class CopyPasteCommands {
public:
    struct Timing {
        std::chrono::milliseconds tickInterval{50};
        int maxTicks = 20;
    };

    CopyPasteCommands(Clipboard &clipboard, ChordPoster &chords, ResponseSender &responses, Timing timing);

    void copy(const Chord &copyChord);
    void paste(const Chord &pasteChord);

private:
    Clipboard &m_clipboard;
    ChordPoster &m_chords;
    ResponseSender &m_responses;
    const Timing m_timing;
    // Parent of the running watches: they end, without replying, with the
    // object that would have sent their reply.
    QObject m_watches;
};

} // namespace quillfern::control
