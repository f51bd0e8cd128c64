#include "control/CopyPasteCommands.h"

#include "protocol/PeerResponse.h"

#include <QTimer>

namespace quillfern::control {

CopyPasteCommands::CopyPasteCommands(Clipboard &clipboard, ChordPoster &chords, ResponseSender &responses, Timing timing)
    : m_clipboard(clipboard)
    , m_chords(chords)
    , m_responses(responses)
    , m_timing(timing)
{
}

void CopyPasteCommands::copy(const Chord &copyChord)
{
    const std::int64_t startingCount = m_clipboard.changeCount();
    m_chords.post(copyChord);

    auto *watch = new QTimer(&m_watches);
    watch->setInterval(m_timing.tickInterval);
    QObject::connect(watch, &QTimer::timeout, watch, [this, watch, startingCount, ticks = 0]() mutable {
        ++ticks;
        const bool changed = startingCount < m_clipboard.changeCount();
        if (!changed && ticks < m_timing.maxTicks) {
            return;
        }
        watch->stop();
        watch->deleteLater();
        m_responses.sendResponse(protocol::PeerResponse{QStringLiteral("copy"), changed, std::nullopt, std::nullopt, std::nullopt});
    });
    watch->start();
}

void CopyPasteCommands::paste(const Chord &pasteChord)
{
    const bool hasText = m_clipboard.hasText();
    m_chords.post(pasteChord);
    m_responses.sendResponse(protocol::PeerResponse{QStringLiteral("paste"), hasText, std::nullopt, std::nullopt, std::nullopt});
}

} // namespace quillfern::control
