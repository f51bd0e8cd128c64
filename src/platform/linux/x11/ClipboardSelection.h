#pragma once

#include "control/Clipboard.h"

#include <QByteArray>
#include <QHash>
#include <QSocketNotifier>
#include <QString>

#include <array>
#include <chrono>
#include <cstdint>
#include <memory>

// XCB's own spellings, declared here so that its headers stay out of every
// file that includes this one.
struct xcb_connection_t;

namespace quillfern::platform::x11 {

// The CLIPBOARD selection of an X server as any client sees it, focused or
// not, on an XCB connection of its own: XFixes tells it of every
// SetSelectionOwner on CLIPBOARD, and each one that names an owner counts as
// a change, whether a new program took the selection or the one that held it
// took it again for a new copy. Whether the selection holds text is asked of
// its owner as the TARGETS it offers; the contents are never read.
//
// On Xwayland this is the Wayland desktop's clipboard too: mutter takes
// Xwayland's CLIPBOARD for each Wayland copy on a window of its own and
// answers TARGETS with the copy's types (src/x11/meta-x11-selection.c, the
// same in mutter 43 and 48), where Wayland tells only the focused client.
//
// GUI thread only; events are read whenever the event loop finds the
// connection readable, and before every answer.
class ClipboardSelection : public control::Clipboard {
public:
    // How long an owner has to answer for its TARGETS.
    static constexpr std::chrono::milliseconds defaultAnswerTimeout{1000};

    // Connects to `displayName`, as DISPLAY names a server; with an empty
    // name nothing is connected.
    explicit ClipboardSelection(const QByteArray &displayName,
                                std::chrono::milliseconds answerTimeout = defaultAnswerTimeout);
    ~ClipboardSelection() override;

    ClipboardSelection(const ClipboardSelection &) = delete;
    ClipboardSelection &operator=(const ClipboardSelection &) = delete;

    // Whether the connection is up and XFixes reports the selection's owners.
    bool isWatching() const;
    // Why it does not watch, in English, for the log; empty while it does.
    const QString &failureReason() const { return m_failureReason; }
    // Whether the server is Xwayland: it has the XWAYLAND extension
    // (Xwayland 23.1 and later) or input devices named "xwayland-…", as
    // every Xwayland names them. Asked once, at the connection's start.
    bool isXwayland() const { return m_isXwayland; }

    // How many times a program took the selection since the watch began.
    std::int64_t changeCount() override;
    // Whether the owner offers text among its TARGETS (UTF8_STRING, STRING,
    // TEXT, COMPOUND_TEXT or text/plain in any charset); false without an
    // owner, or when it does not answer within the timeout.
    bool hasText() override;

private:
    struct TargetsRequest;

    // Reads every event that has come; the answer to the question waited
    // for among them.
    void readEvents();
    void noticeBrokenConnection();
    // Reads events until `request` is answered; false when it was not in
    // time, or the connection broke.
    bool waitForAnswer(TargetsRequest &request);
    bool targetsHoldText(std::uint32_t property);

    const std::chrono::milliseconds m_answerTimeout;
    QString m_failureReason;
    xcb_connection_t *m_connection = nullptr;
    std::unique_ptr<QSocketNotifier> m_readable;
    std::uint32_t m_window = 0;
    std::uint8_t m_xfixesFirstEvent = 0;
    std::uint32_t m_clipboardAtom = 0;
    std::uint32_t m_targetsAtom = 0;
    std::uint32_t m_incrAtom = 0;
    // The owner writes its answer into one of these properties of the
    // watcher's window, a new one each time, so that an answer that comes
    // too late for one question is not taken for the next one's.
    std::array<std::uint32_t, 4> m_answerProperties{};
    std::size_t m_nextAnswerProperty = 0;
    bool m_isXwayland = false;
    std::int64_t m_changes = 0;
    // When the selection last changed, by the server's clock; 0 (any time)
    // until a change is seen.
    std::uint32_t m_ownedSince = 0;
    // The question being waited for, if any, and what came of it.
    TargetsRequest *m_waiting = nullptr;
    QHash<std::uint32_t, QByteArray> m_atomNames;
};

} // namespace quillfern::platform::x11
