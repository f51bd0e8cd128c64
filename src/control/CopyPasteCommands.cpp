#include "control/CopyPasteCommands.h"

#include "protocol/PeerResponse.h"

#include <QTimer>

namespace quillfern::control {

CopyPasteCommands::CopyPasteCommands(Clipboard &clipboard, ChordPoster &chords, ResponseSender &responses,
                                     const Clock &clock, Timing timing)
    : m_clipboard(clipboard)
    , m_chords(chords)
    , m_responses(responses)
    , m_clock(clock)
    , m_timing(timing)
{
}

void CopyPasteCommands::copy(const Chord &copyChord)
{
    const std::int64_t startingCount = m_clipboard.changeCount();
    m_chords.post(copyChord);
    const Clock::TimePoint deadline = m_clock.now() + m_timing.giveUpAfter;

    auto *watch = new QTimer(&m_watches);
    watch->setInterval(m_timing.tickInterval);
    QObject::connect(watch, &QTimer::timeout, watch, [this, watch, startingCount, deadline] {
        const bool changed = startingCount < m_clipboard.changeCount();
        if (!changed && m_clock.now() < deadline) {
            return;
        }
        watch->stop();
        watch->deleteLater();
        m_responses.sendResponse(
            protocol::PeerResponse{QStringLiteral("copy"), changed, std::nullopt, std::nullopt, std::nullopt});
    });
    watch->start();
}

void CopyPasteCommands::paste(const Chord &pasteChord)
{
    const bool hasText = m_clipboard.hasText();
    m_chords.post(pasteChord);
    m_responses.sendResponse(
        protocol::PeerResponse{QStringLiteral("paste"), hasText, std::nullopt, std::nullopt, std::nullopt});
}

} // namespace quillfern::control
