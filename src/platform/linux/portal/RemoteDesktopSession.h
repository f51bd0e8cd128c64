#pragma once

#include "platform/linux/portal/EisInput.h"
#include "platform/linux/portal/InputCall.h"
#include "platform/linux/portal/RestoreTokenFile.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include <linux/input-event-codes.h>

#include <bitset>
#include <cstddef>
#include <cstdint>
#include <limits>

namespace quillfern::platform::portal {

// The portal's device types, as SelectDevices and Start number them.
namespace DeviceType {
inline constexpr std::uint32_t keyboard = 1;
inline constexpr std::uint32_t pointer = 2;
} // namespace DeviceType

// One remote-desktop session with the desktop's portal
// (org.freedesktop.portal.RemoteDesktop): it asks the desktop for a keyboard
// and a pointer, which the desktop asks its user about in its own dialog,
// and then carries Notify* calls. On portal version 2 and later the desktop
// is asked to remember the user's answer, so that later sessions start
// without a question; the token it hands out for that is kept in `token`.
// Where the portal has a clipboard, the session asks to share it, so that
// the desktop's copies are seen by a program without the keyboard focus.
// Given an EIS road, a session of portal version 2 or later asks for the
// portal's EIS socket once started and sends its input there; where the
// portal refuses, it sends Notify* calls as before.
//
// Every step's answer comes as a Response signal on a request object, which
// this session listens on before making the call, so no answer is missed.
// Nothing here blocks: while the user looks at the dialog the event loop
// runs on.
class RemoteDesktopSession : public QObject {
    Q_OBJECT

public:
    enum class State {
        // Not asked yet.
        idle,
        // Waiting for the desktop, which may be waiting for its user.
        asking,
        started,
        // The desktop ended a session that was started; it may be asked again.
        closed,
        // The user said no in the desktop's dialog.
        declined,
        // The desktop ended the session or the request on its own, and it is
        // not asked again by itself.
        ended,
        // The portal answered with an error.
        failed,
    };

    // `token` and `eis`, when given, must outlive the session.
    RemoteDesktopSession(QDBusConnection bus, unsigned portalVersion, RestoreTokenFile &token, EisInput *eis = nullptr,
                         QObject *parent = nullptr);
    ~RemoteDesktopSession() override;

    RemoteDesktopSession(const RemoteDesktopSession &) = delete;
    RemoteDesktopSession &operator=(const RemoteDesktopSession &) = delete;

    // Asks the desktop for a session, unless one is started or being asked
    // for: at start, and when the user asks for it.
    void start();
    // Asks once more for a session the desktop closed. A session asked for
    // this way that is closed too stays ended, so that a desktop which keeps
    // closing it does not put its dialog up at every move.
    void startAgainAfterClose();

    State state() const { return m_state; }
    // Why there is no session, in English, for the log; empty while started.
    const QString &failureReason() const { return m_failureReason; }
    // The DeviceType bits the desktop granted; 0 unless started.
    std::uint32_t devices() const { return m_state == State::started ? m_devices : 0; }
    unsigned portalVersion() const { return m_portalVersion; }
    // The session's object path while started; empty otherwise.
    QString sessionPath() const { return m_state == State::started ? m_sessionPath : QString(); }
    // Whether the desktop shares its clipboard with the started session.
    bool clipboardShared() const { return m_state == State::started && m_clipboardShared; }
    // While asking: whether the desktop was handed the answer it was asked
    // to remember. A desktop that keeps it answers at once; one that asks
    // its user all the same forgot it (GNOME does after a new login).
    bool askingDespiteARememberedAnswer() const { return m_state == State::asking && m_restoring; }

    // The most Notify* calls out at once: one. The portal may handle calls
    // that arrive together on threads of its own, and so pass them on out
    // of order (a button's release overtaken by the motion after it), while
    // a call sent only after the one before it was answered reaches the
    // compositor after it. Waiting also keeps the calls from coming faster
    // than the compositor takes them, which makes mutter drop whole runs of
    // motion.
    static constexpr std::size_t maxCallsInFlight = 1;

    // Whether the started session's input goes over EIS rather than Notify*.
    bool inputGoesOverEis() const { return m_state == State::started && m_overEis; }

    // Sends one call, built for `phone`, on the started session, over EIS or
    // as a Notify* call, or keeps it until fewer are out; false when no
    // session is started.
    bool notify(const InputCall &call, control::PhoneId phone);
    // Calls kept or sent whose reply, or over EIS the compositor's
    // confirmation, has not come yet.
    std::size_t callsAwaitingReply() const
    {
        return m_overEis ? m_eis->callsUnconfirmed() : m_waitingCalls.size() + m_callsInFlight;
    }
    // The calls kept and not yet sent, each with its phone.
    const WaitingCalls &waitingCalls() const { return m_overEis ? m_eis->waitingCalls() : m_waitingCalls; }
    // Forgets the calls of `phone` kept and not yet sent.
    void dropWaitingCalls(control::PhoneId phone);
    // Forgets every call kept and not yet sent.
    void dropWaitingCalls();
    // The keys and buttons that calls sent to this session pressed and did
    // not let go of since, by their kernel codes.
    const std::bitset<KEY_CNT> &keysDown() const { return m_overEis ? m_eis->keysDown() : m_keysDown; }

    // Whether `path` is the session's object, from the desktop's first
    // answer on: what the desktop says of a session before it started may
    // still be about it.
    bool isSessionObject(const QString &path) const { return !m_sessionPath.isEmpty() && path == m_sessionPath; }

signals:
    void stateChanged();
    // The started session is going, with what it kept still there to see:
    // once it is gone that never reaches the desktop.
    void stopping();
    // Every call sent or kept was answered.
    void callsAnswered();

private slots:
    void handleResponse(const QDBusMessage &message);
    void handleClosed(const QDBusMessage &message);
    void handleNotifyReply();
    void handleNotifyError(const QDBusError &error);

private:
    enum class Step { createSession, selectDevices, start };

    void begin();
    // Calls `step` on the portal, listening for its answer first.
    void request(Step step, QVariantList arguments, QVariantMap options);
    void listenForResponse(const QString &path);
    void stopListeningForResponse();
    void answered(Step step, const QVariantMap &results);
    void requestClipboardThenStart();
    // Takes the session's input over EIS where the portal hands out a
    // socket, then starts it.
    void connectToEisThenStart();
    void takeInputOverEisOrNotify(const QDBusMessage &reply);
    void loseEis();
    void setStarted();
    void finish(State state, const QString &reason);
    void closeSession();
    void sendWaitingCalls();
    // One Notify* call was answered, with a reply or an error.
    void callAnswered();
    void setState(State state);
    QString requestPath(const QString &token) const;

    QDBusConnection m_bus;
    const unsigned m_portalVersion;
    RestoreTokenFile &m_token;
    State m_state = State::idle;
    QString m_failureReason;
    bool m_startedAgain = false;
    bool m_restoring = false;
    Step m_step = Step::createSession;
    QString m_requestPath;
    QString m_sessionPath;
    std::uint32_t m_devices = 0;
    bool m_clipboardShared = false;
    unsigned m_requests = 0;
    WaitingCalls m_waitingCalls{std::numeric_limits<std::size_t>::max()};
    std::size_t m_callsInFlight = 0;
    std::bitset<KEY_CNT> m_keysDown;
    bool m_notifyErrorLogged = false;
    EisInput *m_eis;
    bool m_overEis = false;
};

} // namespace quillfern::platform::portal
