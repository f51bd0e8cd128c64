#pragma once

#include "control/ChordPoster.h"
#include "control/Clipboard.h"
#include "control/Clock.h"
#include "control/ResponseSender.h"
#include "control/ShortcutProfile.h"

#include <QObject>

#include <chrono>

namespace quillfern::control {

// Copy and paste in the frontmost application, each confirmed to the phone.
// A copy is confirmed once the clipboard changes, looked at every
// `tickInterval`, or refused at the first look when it has not changed and
// `giveUpAfter` has passed by `clock`; several copies may be watched at once.
class CopyPasteCommands {
public:
    struct Timing {
        std::chrono::milliseconds tickInterval{50};
        std::chrono::milliseconds giveUpAfter{1000};
    };

    CopyPasteCommands(Clipboard &clipboard, ChordPoster &chords, ResponseSender &responses, const Clock &clock,
                      Timing timing);

    void copy(const Chord &copyChord);
    void paste(const Chord &pasteChord);

private:
    Clipboard &m_clipboard;
    ChordPoster &m_chords;
    ResponseSender &m_responses;
    const Clock &m_clock;
    const Timing m_timing;
    // Parent of the running watches: they end, without replying, with the
    // object that would have sent their reply.
    QObject m_watches;
};

} // namespace quillfern::control
