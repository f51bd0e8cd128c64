#pragma once

#include "PortalCall.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusServiceWatcher>
#include <QHash>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QThread>

#include <QByteArray>
#include <QSet>

#include <array>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

namespace quillfern::testing {

// The steps that end in a Response which the user's dialog decides.
enum class PortalStep { createSession, selectDevices, start };

// The step answered by the method of this name ("CreateSession",
// "SelectDevices", "Start").
std::optional<PortalStep> portalStepNamed(const QString &member);

enum class PortalResponse : unsigned { success = 0, cancelled = 1, ended = 2 };

// The desktop's remote-desktop portal (org.freedesktop.portal.RemoteDesktop
// of xdg-desktop-portal) on a bus of the test's own, as a client sees it:
// request and session objects named after the caller, Responses sent to the
// caller alone, and the errors the real portal gives. No dialog: each step
// answers with the Response the test set. It answers on a thread of its own,
// as the real portal is a process of its own, so that a client may call it
// blocking from the test's thread.
//
// With a clipboard (org.freedesktop.portal.Clipboard, as portal 1.18 and
// GNOME 45 have it), the desktop also has a clipboard and a focused program
// of its own: another program copies when the test says so, and the focused
// program pastes on every Ctrl+V a session types, reading the clipboard from
// whoever holds it, a session included, as the real desktop does.
class StandInRemoteDesktopPortal final : public QObject {
    Q_OBJECT

public:
    // Serves on `bus` at once; isServing() says whether that worked.
    explicit StandInRemoteDesktopPortal(QDBusConnection bus, unsigned version = 2, QObject *parent = nullptr);
    ~StandInRemoteDesktopPortal() override;

    StandInRemoteDesktopPortal(const StandInRemoteDesktopPortal &) = delete;
    StandInRemoteDesktopPortal &operator=(const StandInRemoteDesktopPortal &) = delete;

    // The well-known name and the object are both registered.
    bool isServing() const;
    // 1 as portal 1.16 (Debian 12), 2 from 1.17 on: only 2 knows
    // persist_mode and restore tokens.
    void setVersion(unsigned version);
    // The Response that `step` answers with from now on; success by default.
    void setResponse(PortalStep step, PortalResponse response);
    // While held, Responses are kept back as while the real portal's dialog
    // is up; the method replies still go out at once. Ending the hold sends
    // what was kept.
    void holdResponses(bool held);
    // Sends the kept Responses, in the order of their calls.
    void releaseResponses();
    // Replies to Notify* calls go out `delay` after each call came, as from
    // a desktop that takes input slowly; at once by default.
    void setNotifyDelay(std::chrono::milliseconds delay);
    // The next ConnectToEIS hands out `fd`, which this takes, as from a
    // desktop that serves EIS; without one it is refused, as by a desktop
    // that does not. A session that took a socket gets no Notify* call
    // through, as with the real portal.
    void offerEisSocket(int fd);
    // The desktop ends every session: Session.Closed to each owner. A step
    // still waiting on one of them answers that it ended.
    void closeSessions();

    // What a clipboard holds: the bytes of each type, in the order offered.
    using ClipboardContents = QList<std::pair<QString, QByteArray>>;
    // Whether the portal has a clipboard to share; portal 1.16 has none, and
    // neither has this one by default.
    void setClipboard(bool offered);
    // Another program copies `contents`; every session that shares the
    // clipboard is told. With `served` false, the program names its types
    // but hands nothing over when asked.
    void copyByAnotherProgram(ClipboardContents contents, bool served = true);
    // Whether the focused program pastes on Ctrl+V; it does by default.
    void setFocusedProgramPastes(bool pastes);
    // What the focused program pasted at each Ctrl+V so far, read as UTF-8
    // text, in order; a paste from an empty clipboard is an empty string.
    QStringList pasted() const;

    // Every call received but introspection, in order.
    QList<PortalCall> calls() const;
    // Only the Notify* calls.
    QList<PortalCall> notifyCalls() const;
    void clearCalls();
    // Starts answered with success, ever.
    int sessionsStarted() const;
    // Sessions created and not yet closed by either side.
    int openSessions() const;
    // The unique names of the clients that created a session and are still
    // on the bus.
    QStringList callers() const;
    // Runs `done` in this object's thread once every call that reached the
    // bus connection before now has been answered and `called` emitted.
    void afterCallsSoFar(std::function<void()> done);

signals:
    // Emitted in this object's thread, after the call was answered.
    void called(const quillfern::testing::PortalCall &call);
    // The focused program pasted `text`; emitted in this object's thread.
    void pastedText(const QString &text);

private:
    class BusObject;

    struct Session {
        enum class State { created, selectingDevices, devicesSelected, starting, started };

        QString owner;
        State state = State::created;
        unsigned selectedDevices = 0;
        unsigned persistMode = 0;
        unsigned sharedDevices = 0;
        bool usesEis = false;
        bool clipboardRequested = false;
        bool clipboardShared = false;
        QSet<int> keysDown;
    };

    // Who holds the desktop's clipboard.
    struct Clipboard {
        // Empty for another program, or the session's path.
        QString heldBySession;
        ClipboardContents programContents;
        bool programServes = true;
        // What the session that holds it named.
        QStringList sessionTypes;
        bool empty = true;
    };

    // A step whose Response is still to come.
    struct PendingRequest {
        QString path;
        QString caller;
        PortalStep step;
        QString sessionPath;
    };

    // handle() takes m_mutex and all below expect it held. handle() and the
    // answers run on the serving thread, the rest on either.
    void handle(const QDBusMessage &message);
    QDBusMessage answer(const QDBusMessage &message, const PortalCall &call);
    QDBusMessage answerPortal(const QDBusMessage &message, const PortalCall &call);
    QDBusMessage answerProperties(const QDBusMessage &message, const PortalCall &call);
    QDBusMessage answerStep(const QDBusMessage &message, const PortalCall &call, PortalStep step);
    QDBusMessage answerNotify(const QDBusMessage &message, const PortalCall &call, unsigned device, bool needsStream);
    QDBusMessage answerConnectToEis(const QDBusMessage &message, const PortalCall &call);
    QDBusMessage answerSession(const QDBusMessage &message, const QString &sessionPath);
    QDBusMessage answerRequest(const QDBusMessage &message, qsizetype pendingIndex);
    static std::optional<QDBusMessage> stepRefusal(const QDBusMessage &message, PortalStep step,
                                                   const Session &session);
    void sendReply(const QDBusMessage &reply, bool toNotify);
    void sendHeldResponses();
    void respond(const PendingRequest &request);
    void sendResponse(const PendingRequest &request, PortalResponse response, const QVariantMap &results);
    void endSession(const QString &sessionPath, bool tellOwner);
    void forgetCaller(const QString &uniqueName);
    QDBusMessage answerClipboard(const QDBusMessage &message, const PortalCall &call);
    void announceOwner(const QString &sessionPath);
    void pasteInFocusedProgram();
    // Hands `fd`'s other end to a thread of its own that writes `data`, or
    // reads until the writer closes, as the desktop's programs do.
    void writeInBackground(int fd, QByteArray data);
    void readPasteInBackground(int fd);
    void recordPaste(const QString &text);

    QDBusConnection m_bus;
    mutable QMutex m_mutex;
    unsigned m_version;
    std::array<PortalResponse, 3> m_responses{};
    bool m_held = false;
    std::chrono::milliseconds m_notifyDelay{0};
    int m_eisSocket = -1;
    QHash<QString, Session> m_sessions;
    QList<PendingRequest> m_pending;
    QList<PortalCall> m_calls;
    int m_sessionsStarted = 0;
    int m_restoreTokens = 0;
    int m_madeUpTokens = 0;
    bool m_clipboardOffered = false;
    bool m_focusedProgramPastes = true;
    Clipboard m_clipboard;
    std::uint32_t m_transferSerial = 0;
    // Serials of the SelectionTransfers not yet written, by session.
    QHash<std::uint32_t, QString> m_transfers;
    QStringList m_pasted;
    std::atomic<bool> m_stopping = false;
    std::vector<std::thread> m_pipes;

    QThread m_thread;
    std::unique_ptr<BusObject> m_object;
    std::unique_ptr<QDBusServiceWatcher> m_callers;
    bool m_objectRegistered = false;
    bool m_serving = false;
};

} // namespace quillfern::testing
