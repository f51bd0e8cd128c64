#include "platform/linux/portal/RemoteDesktopSession.h"

#include "platform/linux/portal/PortalNames.h"

#include <QDBusArgument>
#include <QDBusError>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusUnixFileDescriptor>
#include <QLoggingCategory>

#include <array>

#include <fcntl.h>

namespace quillfern::platform::portal {

namespace {

Q_LOGGING_CATEGORY(portalLog, "quillfern.portal")

const QString portalService = QString::fromLatin1(names::service);
const QString portalPath = QString::fromLatin1(names::objectPath);
const QString remoteDesktopInterface = QString::fromLatin1(names::remoteDesktop);
const QString requestInterface = QString::fromLatin1(names::request);
const QString sessionInterface = QString::fromLatin1(names::session);
const QString clipboardInterface = QString::fromLatin1(names::clipboard);

// Response codes of org.freedesktop.portal.Request.
constexpr unsigned responseSuccess = 0;
constexpr unsigned responseCancelled = 1;

// The desktop remembers the user's answer until the user revokes it.
constexpr unsigned persistUntilRevoked = 2;

// The methods of the steps, in the order of RemoteDesktopSession::Step.
constexpr std::array<const char *, 3> stepMethods{"CreateSession", "SelectDevices", "Start"};

QString stepName(auto step)
{
    return QString::fromLatin1(stepMethods.at(static_cast<std::size_t>(step)));
}

// The portal documents session_handle as a string; some send an object path.
QString pathValue(const QVariant &value)
{
    if (value.canConvert<QDBusObjectPath>() && value.metaType() == QMetaType::fromType<QDBusObjectPath>()) {
        return value.value<QDBusObjectPath>().path();
    }
    return value.toString();
}

QVariantMap resultsOf(const QVariant &value)
{
    if (value.canConvert<QDBusArgument>()) {
        return qdbus_cast<QVariantMap>(value.value<QDBusArgument>());
    }
    return value.toMap();
}

} // namespace

RemoteDesktopSession::RemoteDesktopSession(QDBusConnection bus, unsigned portalVersion, RestoreTokenFile &token,
                                           EisInput *eis, QObject *parent)
    : QObject(parent)
    , m_bus(std::move(bus))
    , m_portalVersion(portalVersion)
    , m_token(token)
    , m_eis(eis)
{
    if (m_eis != nullptr) {
        connect(m_eis, &EisInput::callsConfirmed, this, [this] {
            if (m_overEis) {
                emit callsAnswered();
            }
        });
        connect(m_eis, &EisInput::lost, this, &RemoteDesktopSession::loseEis);
    }
}

RemoteDesktopSession::~RemoteDesktopSession()
{
    stopListeningForResponse();
    closeSession();
}

void RemoteDesktopSession::start()
{
    if (m_state == State::asking || m_state == State::started) {
        return;
    }
    m_startedAgain = false;
    begin();
}

void RemoteDesktopSession::startAgainAfterClose()
{
    if (m_state != State::closed) {
        return;
    }
    m_startedAgain = true;
    begin();
}

void RemoteDesktopSession::begin()
{
    m_failureReason.clear();
    m_devices = 0;
    m_clipboardShared = false;
    m_restoring = m_portalVersion >= 2 && !m_token.read().isEmpty();
    setState(State::asking);
    const QString sessionToken = QStringLiteral("quillfern_session%1").arg(++m_requests);
    request(Step::createSession, {}, {{QStringLiteral("session_handle_token"), sessionToken}});
}

bool RemoteDesktopSession::notify(const InputCall &call, control::PhoneId phone)
{
    if (m_state != State::started) {
        return false;
    }
    if (m_overEis) {
        m_eis->send(call, phone);
        return true;
    }
    m_waitingCalls.push(phone, call);
    sendWaitingCalls();
    return true;
}

void RemoteDesktopSession::sendWaitingCalls()
{
    while (m_callsInFlight < maxCallsInFlight && !m_waitingCalls.isEmpty()) {
        const InputCall call = m_waitingCalls.front().item;
        m_waitingCalls.popFront();
        if (m_bus.callWithCallback(call.message(m_sessionPath), this, SLOT(handleNotifyReply()),
                                   SLOT(handleNotifyError(QDBusError)))) {
            ++m_callsInFlight;
            if (const auto key = call.keyChange()) {
                m_keysDown.set(key->code, key->down);
            }
        } else if (!m_notifyErrorLogged) {
            m_notifyErrorLogged = true;
            qCWarning(portalLog, "input for the desktop's remote-desktop portal could not be sent: %s",
                      qPrintable(m_bus.lastError().message()));
        }
    }
}

void RemoteDesktopSession::dropWaitingCalls(control::PhoneId phone)
{
    m_waitingCalls.drop(phone);
    if (m_overEis) {
        m_eis->dropWaitingCalls(phone);
    }
}

void RemoteDesktopSession::dropWaitingCalls()
{
    m_waitingCalls.clear();
    if (m_overEis) {
        m_eis->dropWaitingCalls();
    }
}

void RemoteDesktopSession::request(Step step, QVariantList arguments, QVariantMap options)
{
    m_step = step;
    const QString token = QStringLiteral("quillfern%1").arg(++m_requests);
    options.insert(QStringLiteral("handle_token"), token);
    listenForResponse(requestPath(token));

    QDBusMessage call =
        QDBusMessage::createMethodCall(portalService, portalPath, remoteDesktopInterface, stepName(step));
    arguments.append(options);
    call.setArguments(arguments);
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, step, watcher] {
        watcher->deleteLater();
        const QDBusPendingReply<QDBusObjectPath> reply = *watcher;
        if (m_state != State::asking || m_step != step) {
            return;
        }
        if (reply.isError()) {
            finish(State::failed, QStringLiteral("the desktop's remote-desktop portal refused %1: %2")
                                      .arg(stepName(step), reply.error().message()));
            return;
        }
        // Portals older than the handle_token convention name the request
        // object themselves.
        const QString path = reply.value().path();
        if (path != m_requestPath) {
            listenForResponse(path);
        }
    });
}

void RemoteDesktopSession::listenForResponse(const QString &path)
{
    stopListeningForResponse();
    m_requestPath = path;
    m_bus.connect(portalService, path, requestInterface, QStringLiteral("Response"), this,
                  SLOT(handleResponse(QDBusMessage)));
}

void RemoteDesktopSession::stopListeningForResponse()
{
    if (m_requestPath.isEmpty()) {
        return;
    }
    m_bus.disconnect(portalService, m_requestPath, requestInterface, QStringLiteral("Response"), this,
                     SLOT(handleResponse(QDBusMessage)));
    m_requestPath.clear();
}

void RemoteDesktopSession::handleResponse(const QDBusMessage &message)
{
    const QVariantList arguments = message.arguments();
    if (message.path() != m_requestPath || m_state != State::asking || arguments.size() != 2) {
        return;
    }
    stopListeningForResponse();
    const unsigned code = arguments.at(0).toUInt();
    if (code == responseSuccess) {
        answered(m_step, resultsOf(arguments.at(1)));
        return;
    }
    const bool tokenSent = m_step != Step::createSession && m_portalVersion >= 2;
    if (tokenSent) {
        // A restore token is good for one try, whatever its outcome.
        m_token.remove();
    }
    if (code == responseCancelled) {
        finish(State::declined, QStringLiteral("remote control was declined in the desktop's dialog"));
    } else {
        finish(State::ended, QStringLiteral("the desktop ended its remote-desktop request at %1 (response %2)")
                                 .arg(stepName(m_step))
                                 .arg(code));
    }
}

void RemoteDesktopSession::answered(Step step, const QVariantMap &results)
{
    switch (step) {
    case Step::createSession: {
        m_sessionPath = pathValue(results.value(QStringLiteral("session_handle")));
        if (m_sessionPath.isEmpty()) {
            finish(State::failed, QStringLiteral("the desktop's remote-desktop portal named no session"));
            return;
        }
        m_bus.connect(portalService, m_sessionPath, sessionInterface, QStringLiteral("Closed"), this,
                      SLOT(handleClosed(QDBusMessage)));
        QVariantMap options{{QStringLiteral("types"), DeviceType::keyboard | DeviceType::pointer}};
        if (m_portalVersion >= 2) {
            options.insert(QStringLiteral("persist_mode"), persistUntilRevoked);
            const QString token = m_token.read();
            if (!token.isEmpty()) {
                options.insert(QStringLiteral("restore_token"), token);
            }
        }
        request(Step::selectDevices, {QVariant::fromValue(QDBusObjectPath(m_sessionPath))}, options);
        return;
    }
    case Step::selectDevices:
        requestClipboardThenStart();
        return;
    case Step::start: {
        if (m_portalVersion >= 2) {
            const QString token = results.value(QStringLiteral("restore_token")).toString();
            if (token.isEmpty()) {
                m_token.remove();
            } else {
                m_token.replace(token);
            }
        }
        m_devices = results.value(QStringLiteral("devices")).toUInt() & (DeviceType::keyboard | DeviceType::pointer);
        m_clipboardShared = results.value(QStringLiteral("clipboard_enabled")).toBool();
        if (m_devices == 0) {
            finish(State::declined, QStringLiteral("the desktop granted neither a keyboard nor a pointer"));
            return;
        }
        m_notifyErrorLogged = false;
        connectToEisThenStart();
        return;
    }
    }
}

void RemoteDesktopSession::connectToEisThenStart()
{
    if (m_eis == nullptr || m_portalVersion < 2) {
        setStarted();
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(portalService, portalPath, remoteDesktopInterface,
                                                       QStringLiteral("ConnectToEIS"));
    call.setArguments({QVariant::fromValue(QDBusObjectPath(m_sessionPath)), QVariantMap{}});
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher, session = m_sessionPath] {
        watcher->deleteLater();
        if (m_state == State::asking && m_sessionPath == session) {
            takeInputOverEisOrNotify(watcher->reply());
        }
    });
}

void RemoteDesktopSession::takeInputOverEisOrNotify(const QDBusMessage &reply)
{
    if (reply.type() == QDBusMessage::ErrorMessage) {
        qCInfo(portalLog, "the desktop's portal refused ConnectToEIS, so input goes through its Notify* calls: %s",
               qPrintable(reply.errorMessage()));
        setStarted();
        return;
    }
    const auto socket = reply.arguments().value(0).value<QDBusUnixFileDescriptor>();
    // The portal refuses Notify* calls from a session that took the socket:
    // without EIS there is no way left for its input.
    const int fd = socket.isValid() ? ::fcntl(socket.fileDescriptor(), F_DUPFD_CLOEXEC, 0) : -1;
    if (fd < 0 || !m_eis->connectTo(fd)) {
        finish(State::failed, QStringLiteral("the EIS socket the desktop handed out could not be spoken on"));
        return;
    }
    m_overEis = true;
    qCInfo(portalLog, "input goes over the desktop's EIS socket");
    setStarted();
}

void RemoteDesktopSession::setStarted()
{
    qCInfo(portalLog, "the desktop allowed remote control");
    if (!m_clipboardShared) {
        qCInfo(portalLog, "characters that the keyboard layout lacks cannot be typed on this desktop: it "
                          "shares no clipboard with remote control");
    }
    setState(State::started);
}

void RemoteDesktopSession::loseEis()
{
    if (!inputGoesOverEis()) {
        return;
    }
    // The portal takes no Notify* calls from this session any more, so it is
    // of no use: a new one is asked for, as when the desktop closes one.
    closeSession();
    stopListeningForResponse();
    if (!m_startedAgain) {
        m_failureReason =
            QStringLiteral("the desktop ended the EIS connection of remote control; it is asked for again at the "
                           "next input");
        qCWarning(portalLog, "%s", qPrintable(m_failureReason));
        setState(State::closed);
        return;
    }
    finish(State::ended, QStringLiteral("the desktop ended the EIS connection of remote control twice"));
}

void RemoteDesktopSession::requestClipboardThenStart()
{
    // The clipboard can only be asked for before Start, and the portal may
    // take calls that arrive together on threads of its own: Start waits
    // for the answer. A portal without a clipboard refuses the call, and the
    // session starts without one.
    QDBusMessage call = QDBusMessage::createMethodCall(portalService, portalPath, clipboardInterface,
                                                       QStringLiteral("RequestClipboard"));
    call.setArguments({QVariant::fromValue(QDBusObjectPath(m_sessionPath)), QVariantMap{}});
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher, session = m_sessionPath] {
        watcher->deleteLater();
        if (m_state != State::asking || m_sessionPath != session) {
            return;
        }
        if (watcher->isError()) {
            qCInfo(portalLog, "the desktop's portal shares no clipboard: %s", qPrintable(watcher->error().message()));
        }
        // No window of this program can be the dialog's parent: it asks on
        // behalf of a phone, not of anything on screen.
        request(Step::start, {QVariant::fromValue(QDBusObjectPath(m_sessionPath)), QString()}, {});
    });
}

void RemoteDesktopSession::handleClosed(const QDBusMessage &message)
{
    if (message.path() != m_sessionPath) {
        return;
    }
    m_bus.disconnect(portalService, m_sessionPath, sessionInterface, QStringLiteral("Closed"), this,
                     SLOT(handleClosed(QDBusMessage)));
    m_sessionPath.clear();
    stopListeningForResponse();
    if (m_state == State::started && !m_startedAgain) {
        m_failureReason = QStringLiteral("the desktop ended remote control; it is asked for again at the next input");
        setState(State::closed);
        return;
    }
    finish(State::ended, m_state == State::started
                             ? QStringLiteral("the desktop ended remote control twice")
                             : QStringLiteral("the desktop closed the remote-desktop session before it started"));
}

void RemoteDesktopSession::handleNotifyReply()
{
    callAnswered();
}

void RemoteDesktopSession::callAnswered()
{
    --m_callsInFlight;
    sendWaitingCalls();
    if (callsAwaitingReply() == 0) {
        emit callsAnswered();
    }
}

void RemoteDesktopSession::handleNotifyError(const QDBusError &error)
{
    // A closed session refuses every call until its Closed signal is in;
    // one line says so.
    if (!m_notifyErrorLogged) {
        m_notifyErrorLogged = true;
        qCWarning(portalLog, "the desktop's remote-desktop portal refused input: %s", qPrintable(error.message()));
    }
    callAnswered();
}

void RemoteDesktopSession::finish(State state, const QString &reason)
{
    stopListeningForResponse();
    closeSession();
    m_devices = 0;
    m_failureReason = reason;
    qCWarning(portalLog, "%s", qPrintable(reason));
    setState(state);
}

void RemoteDesktopSession::closeSession()
{
    if (m_sessionPath.isEmpty()) {
        return;
    }
    m_bus.disconnect(portalService, m_sessionPath, sessionInterface, QStringLiteral("Closed"), this,
                     SLOT(handleClosed(QDBusMessage)));
    m_bus.asyncCall(
        QDBusMessage::createMethodCall(portalService, m_sessionPath, sessionInterface, QStringLiteral("Close")));
    m_sessionPath.clear();
}

void RemoteDesktopSession::setState(State state)
{
    if (m_state == state) {
        return;
    }
    if (state != State::started) {
        if (m_state == State::started) {
            emit stopping();
        }
        // Input kept for a session that is gone would go to the next one, and
        // its keys went with it.
        m_waitingCalls.clear();
        m_keysDown.reset();
        if (m_overEis) {
            m_overEis = false;
            m_eis->disconnect();
        }
    }
    m_state = state;
    emit stateChanged();
}

QString RemoteDesktopSession::requestPath(const QString &token) const
{
    // The portal names a request after its caller's unique name, without
    // the colon and with dots made underscores.
    QString sender = m_bus.baseService();
    sender.remove(0, 1).replace(QLatin1Char('.'), QLatin1Char('_'));
    return QStringLiteral("/org/freedesktop/portal/desktop/request/%1/%2").arg(sender, token);
}

} // namespace quillfern::platform::portal
