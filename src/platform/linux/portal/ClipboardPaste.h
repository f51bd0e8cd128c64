#pragma once

#include "platform/linux/portal/PortalClipboard.h"
#include "platform/linux/portal/RemoteDesktopSession.h"
#include "platform/linux/portal/SharedSelection.h"

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QTimer>

#include <chrono>
#include <cstdint>
#include <functional>

namespace quillfern::platform::portal {

// Types text that the keyboard layout lacks the way a user would: it puts
// the text on the clipboard that the desktop shares with the remote-desktop
// session, posts the paste chord, waits until the focused program has taken
// the text, and then gives the clipboard back what it held before, every
// type of it. The user's clipboard is read first; when nothing of it can be
// read, nothing is pasted, so that no copy of the user's is lost.
//
// From then on the session holds the user's clipboard as it was, and hands it
// to whoever pastes, until another program copies: the clipboard of a
// Wayland desktop is always some program's to serve, and the program that
// copied first no longer is.
class ClipboardPaste : public QObject {
    Q_OBJECT

public:
    // How long the focused program has to ask for the text once the chord
    // is posted; a program that pastes nothing is given up on then.
    static constexpr std::chrono::milliseconds defaultPasteTimeout{2000};
    // How long the clipboard keeps the text after the focused program was
    // handed it: the compositor still copies it across to the program, and
    // a new owner of the clipboard would cut that copy short.
    static constexpr std::chrono::milliseconds handOverTime{300};

    // `session` and `clipboard` must outlive this one.
    ClipboardPaste(QDBusConnection bus, const RemoteDesktopSession &session, const PortalClipboard &clipboard,
                   std::chrono::milliseconds pasteTimeout = defaultPasteTimeout);
    ~ClipboardPaste() override;

    ClipboardPaste(const ClipboardPaste &) = delete;
    ClipboardPaste &operator=(const ClipboardPaste &) = delete;

    // Whether text can be pasted: the started session shares the clipboard.
    bool isAvailable() const { return m_session.clipboardShared(); }
    // From paste() until finished().
    bool isBusy() const { return m_stage != Stage::idle; }

    // Pastes `text` once every call sent to the session before it has been
    // answered; `postChord` posts the paste chord when the text is on the
    // clipboard. One paste at a time.
    void paste(QString text, std::function<void()> postChord);
    // Posts no chord from now on and gives the clipboard back as soon as
    // it can, as when the phone is gone.
    void abandon();

signals:
    // The paste is over, pasted or not, and the clipboard holds what it held
    // before: input that waited behind it may go.
    void finished();

private:
    enum class Stage : std::uint8_t {
        idle,
        // Calls sent before the paste, a chord of the phone's own among them,
        // must reach the desktop before the clipboard changes.
        waitingForQuiet,
        saving,
        offeringText,
        waitingForPaste,
        handingOver,
        givingBack,
    };

    void saveTheUsersClipboard();
    void readNext(QStringList types, qsizetype index);
    void offerText();
    void giveBack();
    void end();
    void reset();
    // Whether what this session gave back is still what the clipboard holds.
    bool holdsTheUsersClipboard() const;

    const RemoteDesktopSession &m_session;
    const PortalClipboard &m_clipboard;
    SharedSelection m_selection;
    Stage m_stage = Stage::idle;
    QString m_text;
    std::function<void()> m_postChord;
    bool m_abandoned = false;
    // Answers to a paste that was reset are for nobody.
    unsigned m_attempt = 0;
    SharedSelection::Contents m_saved;
    // Where and when the user's clipboard was given back: the session that
    // holds it, and the clipboard's count of owner changes then.
    QString m_givenBackIn;
    std::int64_t m_givenBackAt = -1;
    QTimer m_pasteTimer;
    QTimer m_handOverTimer;
    QMetaObject::Connection m_quiet;
    QMetaObject::Connection m_sessionEnds;
};

} // namespace quillfern::platform::portal
