#include "StandInRemoteDesktopPortal.h"

#include <QDBusArgument>
#include <QDBusMetaType>
#include <QDBusUnixFileDescriptor>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QMutexLocker>
#include <QRegularExpression>
#include <QTimer>

#include <algorithm>
#include <csignal>
#include <span>
#include <utility>

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <unistd.h>

namespace quillfern::testing {

namespace {

const QString portalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString requestPathPrefix = portalPath + QStringLiteral("/request/");
const QString sessionPathPrefix = portalPath + QStringLiteral("/session/");
const QString remoteDesktopInterface = QStringLiteral("org.freedesktop.portal.RemoteDesktop");
const QString requestInterface = QStringLiteral("org.freedesktop.portal.Request");
const QString sessionInterface = QStringLiteral("org.freedesktop.portal.Session");
const QString propertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");
const QString introspectableInterface = QStringLiteral("org.freedesktop.DBus.Introspectable");
const QString clipboardInterface = QStringLiteral("org.freedesktop.portal.Clipboard");
const QString invalidArgument = QStringLiteral("org.freedesktop.portal.Error.InvalidArgument");

constexpr unsigned keyboardDevice = 1;
constexpr unsigned pointerDevice = 2;
constexpr unsigned touchscreenDevice = 4;
// What this desktop offers: no touchscreen.
constexpr unsigned availableDevices = keyboardDevice | pointerDevice;

bool isDeviceSet(const QVariant &value)
{
    return (value.toUInt() & ~(keyboardDevice | pointerDevice | touchscreenDevice)) == 0;
}

// 0 does not persist, 1 persists while the application runs, 2 until revoked.
bool isPersistMode(const QVariant &value)
{
    return value.toUInt() <= 2;
}

struct OptionType {
    const char *name;
    QMetaType::Type type;
    // Portal 1.16 knows nothing of the newer options and ignores them.
    unsigned sinceVersion;
    bool (*isValid)(const QVariant &value);
};

constexpr OptionType handleToken{"handle_token", QMetaType::QString, 1, nullptr};
constexpr std::array createSessionOptions{handleToken,
                                          OptionType{"session_handle_token", QMetaType::QString, 1, nullptr}};
constexpr std::array selectDevicesOptions{handleToken, OptionType{"types", QMetaType::UInt, 1, isDeviceSet},
                                          OptionType{"persist_mode", QMetaType::UInt, 2, isPersistMode},
                                          OptionType{"restore_token", QMetaType::QString, 2, nullptr}};
constexpr std::array startOptions{handleToken};
constexpr std::array axisOptions{OptionType{"finish", QMetaType::Bool, 1, nullptr}};

struct RemoteDesktopMethod {
    const char *member;
    const char *arguments;
    const char *results;
    std::span<const OptionType> options;
    // Set for the steps that answer with a request; the rest notify input.
    std::optional<PortalStep> step;
    unsigned device;
    // Absolute positions and touches name a screen-cast stream, which a
    // session without screen cast does not have.
    bool needsStream;
};

constexpr std::array remoteDesktopMethods{
    RemoteDesktopMethod{"CreateSession", "a{sv}", "o", createSessionOptions, PortalStep::createSession, 0, false},
    RemoteDesktopMethod{"SelectDevices", "oa{sv}", "o", selectDevicesOptions, PortalStep::selectDevices, 0, false},
    RemoteDesktopMethod{"Start", "osa{sv}", "o", startOptions, PortalStep::start, 0, false},
    RemoteDesktopMethod{"ConnectToEIS", "oa{sv}", "h", {}, {}, 0, false},
    RemoteDesktopMethod{"NotifyPointerMotion", "oa{sv}dd", "", {}, {}, pointerDevice, false},
    RemoteDesktopMethod{"NotifyPointerMotionAbsolute", "oa{sv}udd", "", {}, {}, pointerDevice, true},
    RemoteDesktopMethod{"NotifyPointerButton", "oa{sv}iu", "", {}, {}, pointerDevice, false},
    RemoteDesktopMethod{"NotifyPointerAxis", "oa{sv}dd", "", axisOptions, {}, pointerDevice, false},
    RemoteDesktopMethod{"NotifyPointerAxisDiscrete", "oa{sv}ui", "", {}, {}, pointerDevice, false},
    RemoteDesktopMethod{"NotifyKeyboardKeycode", "oa{sv}iu", "", {}, {}, keyboardDevice, false},
    RemoteDesktopMethod{"NotifyKeyboardKeysym", "oa{sv}iu", "", {}, {}, keyboardDevice, false},
    RemoteDesktopMethod{"NotifyTouchDown", "oa{sv}uudd", "", {}, {}, touchscreenDevice, true},
    RemoteDesktopMethod{"NotifyTouchMotion", "oa{sv}uudd", "", {}, {}, touchscreenDevice, true},
    RemoteDesktopMethod{"NotifyTouchUp", "oa{sv}u", "", {}, {}, touchscreenDevice, false},
};

struct ClipboardMethod {
    const char *member;
    const char *arguments;
};

constexpr std::array clipboardMethods{
    ClipboardMethod{"RequestClipboard", "oa{sv}"}, ClipboardMethod{"SetSelection", "oa{sv}"},
    ClipboardMethod{"SelectionWrite", "ou"},       ClipboardMethod{"SelectionWriteDone", "oub"},
    ClipboardMethod{"SelectionRead", "os"},
};

// Kernel codes of the keys of the paste chord.
constexpr int leftControlKey = 29;
constexpr int rightControlKey = 97;
constexpr int vKey = 47;

const RemoteDesktopMethod *remoteDesktopMethod(const QString &member)
{
    const auto method =
        std::find_if(remoteDesktopMethods.begin(), remoteDesktopMethods.end(),
                     [&](const RemoteDesktopMethod &each) { return member == QLatin1String(each.member); });
    return method == remoteDesktopMethods.end() ? nullptr : &*method;
}

QVariantList plainItems(const QDBusArgument &argument);

// QtDBus leaves containers as QDBusArgument, which can be read only once.
QVariant plainValue(const QVariant &value)
{
    if (value.metaType() == QMetaType::fromType<QDBusVariant>()) {
        return plainValue(value.value<QDBusVariant>().variant());
    }
    if (value.metaType() != QMetaType::fromType<QDBusArgument>()) {
        return value;
    }
    const auto argument = value.value<QDBusArgument>();
    switch (argument.currentType()) {
    case QDBusArgument::MapType: {
        QVariantMap map;
        argument.beginMap();
        while (!argument.atEnd()) {
            argument.beginMapEntry();
            const QString key = plainValue(argument.asVariant()).toString();
            map.insert(key, plainValue(argument.asVariant()));
            argument.endMapEntry();
        }
        argument.endMap();
        return map;
    }
    case QDBusArgument::ArrayType: {
        argument.beginArray();
        const QVariantList items = plainItems(argument);
        argument.endArray();
        return items;
    }
    case QDBusArgument::StructureType: {
        argument.beginStructure();
        const QVariantList fields = plainItems(argument);
        argument.endStructure();
        return fields;
    }
    default:
        return plainValue(argument.asVariant());
    }
}

// The rest of an array or a structure that has been entered.
QVariantList plainItems(const QDBusArgument &argument)
{
    QVariantList items;
    while (!argument.atEnd()) {
        items << plainValue(argument.asVariant());
    }
    return items;
}

bool isNotifyCall(const PortalCall &call)
{
    return call.member.startsWith(QLatin1String("Notify"));
}

QVariantList plainArguments(const QDBusMessage &message)
{
    QVariantList arguments;
    for (const QVariant &argument : message.arguments()) {
        arguments << plainValue(argument);
    }
    return arguments;
}

// Every portal method has one a{sv} of options.
QVariantMap optionsOf(const PortalCall &call)
{
    const auto options = std::find_if(call.arguments.cbegin(), call.arguments.cend(), [](const QVariant &argument) {
        return argument.metaType().id() == QMetaType::QVariantMap;
    });
    return options == call.arguments.cend() ? QVariantMap() : options->toMap();
}

QString sessionHandleOf(const PortalCall &call)
{
    return call.arguments.value(0).value<QDBusObjectPath>().path();
}

bool isValidToken(const QString &token)
{
    static const QRegularExpression valid(QStringLiteral("^[A-Za-z0-9_]+$"));
    return valid.match(token).hasMatch();
}

// The caller's unique name ":1.42" becomes "1_42".
QString objectPathFor(const QString &prefix, const QString &caller, const QString &token)
{
    return prefix + caller.mid(1).replace(QLatin1Char('.'), QLatin1Char('_')) + QLatin1Char('/') + token;
}

bool isCallOf(const QDBusMessage &message, const QString &interface, const QString &member)
{
    return (message.interface().isEmpty() || message.interface() == interface) && message.member() == member;
}

QDBusMessage noSuchMethod(const QDBusMessage &message)
{
    return message.createErrorReply(
        QDBusError::UnknownMethod,
        QStringLiteral("No such method %1.%2 at %3").arg(message.interface(), message.member(), message.path()));
}

QDBusMessage invalidSession(const QDBusMessage &message)
{
    return message.createErrorReply(QDBusError::AccessDenied, QStringLiteral("Invalid session"));
}

QDBusMessage unmatchedCaller(const QDBusMessage &message)
{
    return message.createErrorReply(QDBusError::AccessDenied,
                                    QStringLiteral("Portal operation not allowed: Unmatched caller"));
}

QDBusMessage invalidToken(const QDBusMessage &message, const QString &token)
{
    return message.createErrorReply(QDBusError::InvalidArgs, QStringLiteral("Invalid token: %1").arg(token));
}

QDBusMessage failed(const QDBusMessage &message, const QString &text)
{
    return message.createErrorReply(QDBusError::Failed, text);
}

// The error for options of the wrong type or value, the newer ones counting
// only from their version on.
std::optional<QDBusMessage> optionsRefusal(const QDBusMessage &message, const QVariantMap &options,
                                           std::span<const OptionType> known, unsigned version)
{
    for (const OptionType &option : known) {
        const auto value = options.constFind(QLatin1String(option.name));
        if (option.sinceVersion > version || value == options.cend()) {
            continue;
        }
        if (value->metaType().id() != option.type) {
            return message.createErrorReply(
                invalidArgument,
                QStringLiteral("Expected type '%1' for option '%2', got '%3'")
                    .arg(QLatin1String(QDBusMetaType::typeToSignature(QMetaType(option.type))),
                         QLatin1String(option.name), QLatin1String(QDBusMetaType::typeToSignature(value->metaType()))));
        }
        if (option.isValid != nullptr && !option.isValid(*value)) {
            return message.createErrorReply(invalidArgument, QStringLiteral("Unsupported value for option '%1': %2")
                                                                 .arg(QLatin1String(option.name), value->toString()));
        }
    }
    return std::nullopt;
}

// "oa{sv}dd" -> "o", "a{sv}", "d", "d".
QStringList completeTypes(const QString &signature)
{
    QStringList types;
    qsizetype start = 0;
    int depth = 0;
    for (qsizetype i = 0; i < signature.size(); ++i) {
        const QChar code = signature.at(i);
        if (code == QLatin1Char('(') || code == QLatin1Char('{')) {
            ++depth;
        } else if (code == QLatin1Char(')') || code == QLatin1Char('}')) {
            --depth;
        }
        if (depth == 0 && code != QLatin1Char('a')) {
            types << signature.mid(start, i - start + 1);
            start = i + 1;
        }
    }
    return types;
}

QString argumentsXml(const QString &signature, const QString &direction)
{
    QString xml;
    for (const QString &type : completeTypes(signature)) {
        xml += QStringLiteral("<arg type=\"%1\"%2/>").arg(type, direction);
    }
    return xml;
}

QString interfaceXml(const QString &path)
{
    if (path == portalPath) {
        QString xml = QStringLiteral("<interface name=\"%1\">").arg(remoteDesktopInterface);
        for (const RemoteDesktopMethod &method : remoteDesktopMethods) {
            xml += QStringLiteral("<method name=\"%1\">%2%3</method>")
                       .arg(QLatin1String(method.member),
                            argumentsXml(QLatin1String(method.arguments), QStringLiteral(" direction=\"in\"")),
                            argumentsXml(QLatin1String(method.results), QStringLiteral(" direction=\"out\"")));
        }
        return xml
               + QStringLiteral("<property name=\"AvailableDeviceTypes\" type=\"u\" access=\"read\"/>"
                                "<property name=\"version\" type=\"u\" access=\"read\"/></interface>");
    }
    if (path.startsWith(sessionPathPrefix)) {
        return QStringLiteral("<interface name=\"%1\"><method name=\"Close\"/>"
                              "<signal name=\"Closed\"><arg type=\"a{sv}\"/></signal></interface>")
            .arg(sessionInterface);
    }
    if (path.startsWith(requestPathPrefix)) {
        return QStringLiteral("<interface name=\"%1\"><method name=\"Close\"/>"
                              "<signal name=\"Response\"><arg type=\"u\"/><arg type=\"a{sv}\"/></signal></interface>")
            .arg(requestInterface);
    }
    return {};
}

QString introspectionDocument(const QString &path)
{
    return QStringLiteral(
               "<!DOCTYPE node PUBLIC \"-//freedesktop//DTD D-BUS Object Introspection 1.0//EN\"\n"
               "\"http://www.freedesktop.org/standards/dbus/1.0/introspect.dtd\">\n<node>%1"
               "<interface name=\"%2\"><method name=\"Introspect\"><arg type=\"s\" direction=\"out\"/></method>"
               "</interface><interface name=\"%3\">"
               "<method name=\"Get\"><arg type=\"s\" direction=\"in\"/><arg type=\"s\" direction=\"in\"/>"
               "<arg type=\"v\" direction=\"out\"/></method>"
               "<method name=\"GetAll\"><arg type=\"s\" direction=\"in\"/><arg type=\"a{sv}\" direction=\"out\"/>"
               "</method><method name=\"Set\"><arg type=\"s\" direction=\"in\"/><arg type=\"s\" direction=\"in\"/>"
               "<arg type=\"v\" direction=\"in\"/></method></interface></node>\n")
        .arg(interfaceXml(path), introspectableInterface, propertiesInterface);
}

} // namespace

std::optional<PortalStep> portalStepNamed(const QString &member)
{
    const RemoteDesktopMethod *method = remoteDesktopMethod(member);
    return method == nullptr ? std::nullopt : method->step;
}

// Hands each call to the portal on the thread it was moved to.
class StandInRemoteDesktopPortal::BusObject final : public QDBusVirtualObject {
public:
    explicit BusObject(StandInRemoteDesktopPortal &portal)
        : m_portal(portal)
    {
    }

    QString introspect(const QString &path) const override { return interfaceXml(path); }

    bool handleMessage(const QDBusMessage &message, const QDBusConnection &) override
    {
        m_portal.handle(message);
        return true;
    }

private:
    StandInRemoteDesktopPortal &m_portal;
};

StandInRemoteDesktopPortal::StandInRemoteDesktopPortal(QDBusConnection bus, unsigned version, QObject *parent)
    : QObject(parent)
    , m_bus(std::move(bus))
    , m_version(version)
    , m_object(std::make_unique<BusObject>(*this))
    , m_callers(std::make_unique<QDBusServiceWatcher>())
{
    m_responses.fill(PortalResponse::success);
    m_callers->setConnection(m_bus);
    m_callers->setWatchMode(QDBusServiceWatcher::WatchForUnregistration);
    connect(m_callers.get(), &QDBusServiceWatcher::serviceUnregistered, m_object.get(), [this](const QString &name) {
        const QMutexLocker lock(&m_mutex);
        forgetCaller(name);
    });
    // Registered before the move: QtDBus gives the object a child, which
    // has to be made in the object's thread and then moves along with it.
    m_objectRegistered = m_bus.registerVirtualObject(portalPath, m_object.get(), QDBusConnection::SubPath);
    m_object->moveToThread(&m_thread);
    m_callers->moveToThread(&m_thread);
    m_thread.start();
    m_serving = m_objectRegistered && m_bus.registerService(portalService);
}

StandInRemoteDesktopPortal::~StandInRemoteDesktopPortal()
{
    if (m_serving) {
        m_bus.unregisterService(portalService);
    }
    if (m_objectRegistered) {
        m_bus.unregisterObject(portalPath, QDBusConnection::UnregisterTree);
    }
    m_thread.quit();
    m_thread.wait();
    m_stopping = true;
    for (std::thread &pipe : m_pipes) {
        pipe.join();
    }
    if (m_eisSocket >= 0) {
        ::close(m_eisSocket);
    }
}

bool StandInRemoteDesktopPortal::isServing() const
{
    return m_serving;
}

void StandInRemoteDesktopPortal::setVersion(unsigned version)
{
    const QMutexLocker lock(&m_mutex);
    m_version = version;
}

void StandInRemoteDesktopPortal::setResponse(PortalStep step, PortalResponse response)
{
    const QMutexLocker lock(&m_mutex);
    m_responses.at(static_cast<std::size_t>(step)) = response;
}

void StandInRemoteDesktopPortal::holdResponses(bool held)
{
    const QMutexLocker lock(&m_mutex);
    m_held = held;
    if (!held) {
        sendHeldResponses();
    }
}

void StandInRemoteDesktopPortal::releaseResponses()
{
    const QMutexLocker lock(&m_mutex);
    sendHeldResponses();
}

void StandInRemoteDesktopPortal::setNotifyDelay(std::chrono::milliseconds delay)
{
    const QMutexLocker lock(&m_mutex);
    m_notifyDelay = delay;
}

void StandInRemoteDesktopPortal::offerEisSocket(int fd)
{
    QMutexLocker lock(&m_mutex);
    if (m_eisSocket >= 0) {
        ::close(m_eisSocket);
    }
    m_eisSocket = fd;
}

void StandInRemoteDesktopPortal::closeSessions()
{
    const QMutexLocker lock(&m_mutex);
    for (const QString &sessionPath : m_sessions.keys()) {
        endSession(sessionPath, true);
    }
}

void StandInRemoteDesktopPortal::setClipboard(bool offered)
{
    const QMutexLocker lock(&m_mutex);
    m_clipboardOffered = offered;
}

void StandInRemoteDesktopPortal::copyByAnotherProgram(ClipboardContents contents, bool served)
{
    const QMutexLocker lock(&m_mutex);
    m_clipboard = Clipboard{{}, std::move(contents), served, {}, false};
    for (auto session = m_sessions.cbegin(); session != m_sessions.cend(); ++session) {
        if (session->clipboardShared) {
            announceOwner(session.key());
        }
    }
}

void StandInRemoteDesktopPortal::setFocusedProgramPastes(bool pastes)
{
    const QMutexLocker lock(&m_mutex);
    m_focusedProgramPastes = pastes;
}

QStringList StandInRemoteDesktopPortal::pasted() const
{
    const QMutexLocker lock(&m_mutex);
    return m_pasted;
}

QList<PortalCall> StandInRemoteDesktopPortal::calls() const
{
    const QMutexLocker lock(&m_mutex);
    return m_calls;
}

QList<PortalCall> StandInRemoteDesktopPortal::notifyCalls() const
{
    const QMutexLocker lock(&m_mutex);
    QList<PortalCall> notifications;
    std::copy_if(m_calls.cbegin(), m_calls.cend(), std::back_inserter(notifications), isNotifyCall);
    return notifications;
}

void StandInRemoteDesktopPortal::clearCalls()
{
    const QMutexLocker lock(&m_mutex);
    m_calls.clear();
}

int StandInRemoteDesktopPortal::sessionsStarted() const
{
    const QMutexLocker lock(&m_mutex);
    return m_sessionsStarted;
}

int StandInRemoteDesktopPortal::openSessions() const
{
    const QMutexLocker lock(&m_mutex);
    return static_cast<int>(m_sessions.size());
}

QStringList StandInRemoteDesktopPortal::callers() const
{
    const QMutexLocker lock(&m_mutex);
    return m_callers->watchedServices();
}

void StandInRemoteDesktopPortal::afterCallsSoFar(std::function<void()> done)
{
    // The serving thread takes calls in the order they came, and each one
    // queues its `called` before the next; so does this, behind them.
    QMetaObject::invokeMethod(
        m_object.get(), [this, done = std::move(done)] { QMetaObject::invokeMethod(this, done, Qt::QueuedConnection); },
        Qt::QueuedConnection);
}

void StandInRemoteDesktopPortal::handle(const QDBusMessage &message)
{
    PortalCall call{
        message.interface(), message.member(), QDBusObjectPath(message.path()), plainArguments(message), {}};
    // QtDBus introspects on its own behalf, so that is no call of the client.
    if (isCallOf(message, introspectableInterface, QStringLiteral("Introspect"))) {
        m_bus.send(message.createReply(introspectionDocument(message.path())));
        return;
    }
    QMutexLocker lock(&m_mutex);
    const QDBusMessage reply = answer(message, call);
    if (message.isReplyRequired()) {
        sendReply(reply, isNotifyCall(call));
    }
    if (reply.type() == QDBusMessage::ErrorMessage) {
        call.error = reply.errorName();
    }
    m_calls << call;
    if (!m_held) {
        sendHeldResponses();
    }
    lock.unlock();
    QMetaObject::invokeMethod(this, [this, call] { emit called(call); }, Qt::QueuedConnection);
}

QDBusMessage StandInRemoteDesktopPortal::answer(const QDBusMessage &message, const PortalCall &call)
{
    const QString path = message.path();
    if (path == portalPath) {
        return answerPortal(message, call);
    }
    if (m_sessions.contains(path)) {
        return answerSession(message, path);
    }
    const auto request = std::find_if(m_pending.cbegin(), m_pending.cend(),
                                      [&](const PendingRequest &pending) { return pending.path == path; });
    if (request != m_pending.cend()) {
        return answerRequest(message, request - m_pending.cbegin());
    }
    return noSuchMethod(message);
}

QDBusMessage StandInRemoteDesktopPortal::answerPortal(const QDBusMessage &message, const PortalCall &call)
{
    if (message.interface() == propertiesInterface) {
        return answerProperties(message, call);
    }
    if (message.interface() == clipboardInterface) {
        return answerClipboard(message, call);
    }
    const RemoteDesktopMethod *method = remoteDesktopMethod(message.member());
    if (method == nullptr || !isCallOf(message, remoteDesktopInterface, message.member())) {
        return noSuchMethod(message);
    }
    if (message.signature() != QLatin1String(method->arguments)) {
        return message.createErrorReply(
            QDBusError::InvalidArgs, QStringLiteral("Type of message, \"(%1)\", does not match expected type \"(%2)\"")
                                         .arg(message.signature(), QLatin1String(method->arguments)));
    }
    if (const auto refusal = optionsRefusal(message, optionsOf(call), method->options, m_version)) {
        return *refusal;
    }
    if (method->step) {
        return answerStep(message, call, *method->step);
    }
    if (message.member() == QLatin1String("ConnectToEIS")) {
        return answerConnectToEis(message, call);
    }
    return answerNotify(message, call, method->device, method->needsStream);
}

QDBusMessage StandInRemoteDesktopPortal::answerProperties(const QDBusMessage &message, const PortalCall &call)
{
    const QVariantMap properties{{QStringLiteral("AvailableDeviceTypes"), availableDevices},
                                 {QStringLiteral("version"), m_version}};
    const QString interface = call.arguments.value(0).toString();
    const QString property = call.arguments.value(1).toString();
    const bool known = interface == remoteDesktopInterface;
    if (message.member() == QLatin1String("GetAll") && message.signature() == QLatin1String("s")) {
        return known ? message.createReply(properties)
                     : message.createErrorReply(QDBusError::InvalidArgs,
                                                QStringLiteral("No such interface \"%1\"").arg(interface));
    }
    const bool getting = message.member() == QLatin1String("Get") && message.signature() == QLatin1String("ss");
    const bool setting = message.member() == QLatin1String("Set") && message.signature() == QLatin1String("ssv");
    if (!getting && !setting) {
        return noSuchMethod(message);
    }
    if (!known || !properties.contains(property)) {
        return message.createErrorReply(QDBusError::InvalidArgs,
                                        QStringLiteral("No such property \"%1\" in \"%2\"").arg(property, interface));
    }
    if (setting) {
        return message.createErrorReply(QDBusError::InvalidArgs,
                                        QStringLiteral("Property \"%1\" is not writable").arg(property));
    }
    return message.createReply(QVariant::fromValue(QDBusVariant(properties.value(property))));
}

QDBusMessage StandInRemoteDesktopPortal::answerStep(const QDBusMessage &message, const PortalCall &call,
                                                    PortalStep step)
{
    const QVariantMap options = optionsOf(call);
    const QString caller = message.service();
    // The real portal makes up what the caller left out.
    const auto tokenOf = [&](const QString &option) {
        return options.contains(option) ? options.value(option).toString()
                                        : QStringLiteral("t%1").arg(++m_madeUpTokens);
    };
    const QString token = tokenOf(QStringLiteral("handle_token"));
    if (!isValidToken(token)) {
        return invalidToken(message, token);
    }
    QString sessionPath;
    if (step == PortalStep::createSession) {
        const QString sessionToken = tokenOf(QStringLiteral("session_handle_token"));
        if (!isValidToken(sessionToken)) {
            return invalidToken(message, sessionToken);
        }
        sessionPath = objectPathFor(sessionPathPrefix, caller, sessionToken);
        m_callers->addWatchedService(caller);
    } else {
        sessionPath = sessionHandleOf(call);
        const auto session = m_sessions.find(sessionPath);
        if (session == m_sessions.end() || session->owner != caller) {
            return invalidSession(message);
        }
        if (const auto refusal = stepRefusal(message, step, *session)) {
            return *refusal;
        }
        if (step == PortalStep::selectDevices) {
            session->state = Session::State::selectingDevices;
            session->selectedDevices = options.value(QStringLiteral("types"), availableDevices).toUInt();
            session->persistMode = m_version >= 2 ? options.value(QStringLiteral("persist_mode")).toUInt() : 0;
        } else {
            session->state = Session::State::starting;
        }
    }
    // A token still in use by a pending request gets a suffix, as with the
    // real portal, rather than a refusal.
    QString requestPath = objectPathFor(requestPathPrefix, caller, token);
    while (std::any_of(m_pending.cbegin(), m_pending.cend(),
                       [&](const PendingRequest &pending) { return pending.path == requestPath; })) {
        requestPath += QStringLiteral("/%1").arg(++m_madeUpTokens);
    }
    m_pending.append(PendingRequest{requestPath, caller, step, sessionPath});
    return message.createReply(QVariant::fromValue(QDBusObjectPath(requestPath)));
}

std::optional<QDBusMessage> StandInRemoteDesktopPortal::stepRefusal(const QDBusMessage &message, PortalStep step,
                                                                    const Session &session)
{
    using State = Session::State;
    if (step == PortalStep::selectDevices) {
        switch (session.state) {
        case State::created:
            return std::nullopt;
        case State::selectingDevices:
        case State::devicesSelected:
            return failed(message, QStringLiteral("Devices already selected"));
        case State::starting:
        case State::started:
            return failed(message, QStringLiteral("Can only select devices before starting"));
        }
    }
    // Portal 1.16 starts a session whose devices were never selected, and
    // the desktop's dialog offers its own choice.
    switch (session.state) {
    case State::created:
    case State::devicesSelected:
        return std::nullopt;
    case State::selectingDevices:
        return failed(message, QStringLiteral("Devices not selected"));
    case State::starting:
    case State::started:
        return failed(message, QStringLiteral("Can only start once"));
    }
    return std::nullopt;
}

QDBusMessage StandInRemoteDesktopPortal::answerNotify(const QDBusMessage &message, const PortalCall &call,
                                                      unsigned device, bool needsStream)
{
    const auto session = m_sessions.constFind(sessionHandleOf(call));
    if (session == m_sessions.cend() || session->owner != message.service()) {
        return invalidSession(message);
    }
    if (session->state != Session::State::started || (session->sharedDevices & device) == 0) {
        return failed(message, QStringLiteral("Session doesn't have access to a device of type %1").arg(device));
    }
    if (session->usesEis) {
        return failed(message, QStringLiteral("Session is not allowed to call Notify methods"));
    }
    if (needsStream) {
        return failed(message, QStringLiteral("Invalid position"));
    }
    if (call.member == QLatin1String("NotifyKeyboardKeycode")) {
        Session &typing = m_sessions[sessionHandleOf(call)];
        const int key = call.arguments.value(2).toInt();
        if (call.arguments.value(3).toUInt() == 0) {
            typing.keysDown.remove(key);
        } else {
            typing.keysDown.insert(key);
            if (key == vKey
                && (typing.keysDown.contains(leftControlKey) || typing.keysDown.contains(rightControlKey))) {
                pasteInFocusedProgram();
            }
        }
    }
    return message.createReply();
}

QDBusMessage StandInRemoteDesktopPortal::answerConnectToEis(const QDBusMessage &message, const PortalCall &call)
{
    // ConnectToEIS came with version 2.
    if (m_version < 2) {
        return noSuchMethod(message);
    }
    const auto session = m_sessions.find(sessionHandleOf(call));
    if (session == m_sessions.end() || session->owner != message.service()) {
        return invalidSession(message);
    }
    if (session->state != Session::State::started || session->usesEis) {
        return failed(message, QStringLiteral("Invalid state"));
    }
    if (m_eisSocket < 0) {
        return failed(message, QStringLiteral("Failed to connect to EIS"));
    }
    session->usesEis = true;
    // The reply carries a copy of its own.
    const QDBusUnixFileDescriptor socket(m_eisSocket);
    ::close(std::exchange(m_eisSocket, -1));
    return message.createReply(QVariant::fromValue(socket));
}

QDBusMessage StandInRemoteDesktopPortal::answerSession(const QDBusMessage &message, const QString &sessionPath)
{
    if (!isCallOf(message, sessionInterface, QStringLiteral("Close")) || !message.signature().isEmpty()) {
        return noSuchMethod(message);
    }
    if (m_sessions.value(sessionPath).owner != message.service()) {
        return unmatchedCaller(message);
    }
    endSession(sessionPath, false);
    return message.createReply();
}

QDBusMessage StandInRemoteDesktopPortal::answerRequest(const QDBusMessage &message, qsizetype pendingIndex)
{
    if (!isCallOf(message, requestInterface, QStringLiteral("Close")) || !message.signature().isEmpty()) {
        return noSuchMethod(message);
    }
    if (m_pending.at(pendingIndex).caller != message.service()) {
        return unmatchedCaller(message);
    }
    // The dialog goes without a Response, and a session whose dialog went
    // cannot go on.
    const PendingRequest request = m_pending.takeAt(pendingIndex);
    if (request.step != PortalStep::createSession) {
        endSession(request.sessionPath, true);
    }
    return message.createReply();
}

void StandInRemoteDesktopPortal::sendReply(const QDBusMessage &reply, bool toNotify)
{
    if (!toNotify || m_notifyDelay.count() == 0) {
        m_bus.send(reply);
        return;
    }
    // On the serving thread, whose event loop keeps taking calls meanwhile.
    QTimer::singleShot(m_notifyDelay, m_object.get(), [this, reply] { m_bus.send(reply); });
}

void StandInRemoteDesktopPortal::sendHeldResponses()
{
    while (!m_pending.isEmpty()) {
        respond(m_pending.takeFirst());
    }
}

void StandInRemoteDesktopPortal::respond(const PendingRequest &request)
{
    PortalResponse response = m_responses.at(static_cast<std::size_t>(request.step));
    QVariantMap results;
    if (request.step == PortalStep::createSession) {
        // The real portal cannot export a second session at the same path.
        if (m_sessions.contains(request.sessionPath)) {
            response = PortalResponse::ended;
        }
        if (response == PortalResponse::success) {
            Session created;
            created.owner = request.caller;
            created.selectedDevices = availableDevices;
            m_sessions.insert(request.sessionPath, created);
            results.insert(QStringLiteral("session_handle"), request.sessionPath);
        }
        sendResponse(request, response, results);
        return;
    }
    // Ending a session answers its pending steps, so the session is there.
    Session &session = *m_sessions.find(request.sessionPath);
    if (response == PortalResponse::success && request.step == PortalStep::selectDevices) {
        session.state = Session::State::devicesSelected;
    } else if (response == PortalResponse::success) {
        session.state = Session::State::started;
        session.sharedDevices = session.selectedDevices & availableDevices;
        results.insert(QStringLiteral("devices"), session.sharedDevices);
        if (m_clipboardOffered) {
            session.clipboardShared = session.clipboardRequested;
            results.insert(QStringLiteral("clipboard_enabled"), session.clipboardShared);
            // As mutter does when it starts sharing: whoever holds the
            // clipboard is named, before the start is answered.
            if (session.clipboardShared && !m_clipboard.empty) {
                announceOwner(request.sessionPath);
            }
        }
        if (m_version >= 2 && session.persistMode != 0) {
            results.insert(QStringLiteral("restore_token"), QStringLiteral("token-%1").arg(++m_restoreTokens));
        }
        ++m_sessionsStarted;
    }
    sendResponse(request, response, results);
    if (response != PortalResponse::success) {
        endSession(request.sessionPath, true);
    }
}

void StandInRemoteDesktopPortal::sendResponse(const PendingRequest &request, PortalResponse response,
                                              const QVariantMap &results)
{
    QDBusMessage signal =
        QDBusMessage::createTargetedSignal(request.caller, request.path, requestInterface, QStringLiteral("Response"));
    signal << static_cast<unsigned>(response) << results;
    m_bus.send(signal);
}

void StandInRemoteDesktopPortal::endSession(const QString &sessionPath, bool tellOwner)
{
    const Session session = m_sessions.take(sessionPath);
    if (!m_clipboard.empty && m_clipboard.heldBySession == sessionPath) {
        m_clipboard = Clipboard{};
    }
    if (tellOwner) {
        QDBusMessage signal =
            QDBusMessage::createTargetedSignal(session.owner, sessionPath, sessionInterface, QStringLiteral("Closed"));
        signal << QVariantMap();
        m_bus.send(signal);
    }
    // A dialog still up for the session goes with it.
    for (qsizetype i = 0; i < m_pending.size();) {
        if (m_pending.at(i).sessionPath == sessionPath && m_pending.at(i).step != PortalStep::createSession) {
            sendResponse(m_pending.takeAt(i), PortalResponse::ended, {});
        } else {
            ++i;
        }
    }
}

QDBusMessage StandInRemoteDesktopPortal::answerClipboard(const QDBusMessage &message, const PortalCall &call)
{
    const auto method = std::find_if(clipboardMethods.begin(), clipboardMethods.end(),
                                     [&](const auto &each) { return message.member() == QLatin1String(each.member); });
    if (!m_clipboardOffered) {
        return message.createErrorReply(QDBusError::UnknownInterface,
                                        QStringLiteral("No such interface \"%1\"").arg(clipboardInterface));
    }
    if (method == clipboardMethods.end()) {
        return noSuchMethod(message);
    }
    if (message.signature() != QLatin1String(method->arguments)) {
        return message.createErrorReply(QDBusError::InvalidArgs, QStringLiteral("Wrong arguments"));
    }
    const QString sessionPath = sessionHandleOf(call);
    const auto session = m_sessions.find(sessionPath);
    if (session == m_sessions.end() || session->owner != message.service()) {
        return invalidSession(message);
    }
    const QString member = message.member();
    if (member == QLatin1String("RequestClipboard")) {
        if (session->state == Session::State::starting || session->state == Session::State::started) {
            return failed(message, QStringLiteral("Clipboard can only be requested before start"));
        }
        session->clipboardRequested = true;
        return message.createReply();
    }
    if (!session->clipboardShared) {
        return failed(message, QStringLiteral("Clipboard not enabled"));
    }
    if (member == QLatin1String("SetSelection")) {
        const QVariantMap options = optionsOf(call);
        if (options.contains(QStringLiteral("mime_types"))) {
            m_clipboard =
                Clipboard{sessionPath, {}, true, options.value(QStringLiteral("mime_types")).toStringList(), false};
            for (auto each = m_sessions.cbegin(); each != m_sessions.cend(); ++each) {
                if (each->clipboardShared) {
                    announceOwner(each.key());
                }
            }
        } else if (m_clipboard.heldBySession == sessionPath) {
            m_clipboard = Clipboard{};
        }
        return message.createReply();
    }
    if (member == QLatin1String("SelectionRead")) {
        if (m_clipboard.empty || !m_clipboard.programServes) {
            return message.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.FileNotFound"),
                                            QStringLiteral("No selection owner available"));
        }
        if (!m_clipboard.heldBySession.isEmpty()) {
            return failed(message, QStringLiteral("Tried to read own selection"));
        }
        const QString type = call.arguments.value(1).toString();
        const auto held = std::find_if(m_clipboard.programContents.cbegin(), m_clipboard.programContents.cend(),
                                       [&](const auto &entry) { return entry.first == type; });
        std::array<int, 2> pipe{};
        if (held == m_clipboard.programContents.cend() || ::pipe2(pipe.data(), O_CLOEXEC) != 0) {
            return failed(message, QStringLiteral("Failed to transfer %1").arg(type));
        }
        writeInBackground(pipe[1], held->second);
        const QDBusMessage reply = message.createReply(QVariant::fromValue(QDBusUnixFileDescriptor(pipe[0])));
        ::close(pipe[0]);
        return reply;
    }
    if (member == QLatin1String("SelectionWrite")) {
        const auto serial = call.arguments.value(1).toUInt();
        std::array<int, 2> pipe{};
        if (m_transfers.value(serial) != sessionPath || ::pipe2(pipe.data(), O_CLOEXEC) != 0) {
            return failed(message, QStringLiteral("Transfer serial %1 doesn't match any transfer request").arg(serial));
        }
        m_transfers.remove(serial);
        readPasteInBackground(pipe[0]);
        const QDBusMessage reply = message.createReply(QVariant::fromValue(QDBusUnixFileDescriptor(pipe[1])));
        ::close(pipe[1]);
        return reply;
    }
    return message.createReply();
}

void StandInRemoteDesktopPortal::announceOwner(const QString &sessionPath)
{
    QStringList types = m_clipboard.sessionTypes;
    if (m_clipboard.heldBySession.isEmpty()) {
        types.clear();
        for (const auto &[type, data] : m_clipboard.programContents) {
            types << type;
        }
    }
    QDBusMessage signal = QDBusMessage::createTargetedSignal(
        m_sessions.value(sessionPath).owner, portalPath, clipboardInterface, QStringLiteral("SelectionOwnerChanged"));
    signal << QVariant::fromValue(QDBusObjectPath(sessionPath))
           << QVariantMap{{QStringLiteral("mime_types"), types},
                          {QStringLiteral("session_is_owner"), m_clipboard.heldBySession == sessionPath}};
    m_bus.send(signal);
}

void StandInRemoteDesktopPortal::pasteInFocusedProgram()
{
    if (!m_focusedProgramPastes) {
        return;
    }
    if (m_clipboard.empty) {
        recordPaste(QString());
        return;
    }
    if (m_clipboard.heldBySession.isEmpty()) {
        const auto text =
            std::find_if(m_clipboard.programContents.cbegin(), m_clipboard.programContents.cend(),
                         [](const auto &entry) { return entry.first.startsWith(QLatin1String("text/plain")); });
        recordPaste(text == m_clipboard.programContents.cend() ? QString() : QString::fromUtf8(text->second));
        return;
    }
    // A program asks for text in the encoding it prefers, where it is offered.
    const QString preferred = QStringLiteral("text/plain;charset=utf-8");
    const QString type = m_clipboard.sessionTypes.contains(preferred) ? preferred : m_clipboard.sessionTypes.value(0);
    const std::uint32_t serial = ++m_transferSerial;
    m_transfers.insert(serial, m_clipboard.heldBySession);
    QDBusMessage signal =
        QDBusMessage::createTargetedSignal(m_sessions.value(m_clipboard.heldBySession).owner, portalPath,
                                           clipboardInterface, QStringLiteral("SelectionTransfer"));
    signal << QVariant::fromValue(QDBusObjectPath(m_clipboard.heldBySession)) << type << QVariant::fromValue(serial);
    m_bus.send(signal);
}

namespace {

// A reader that closes early would end the whole test with SIGPIPE; this
// thread takes it as EPIPE instead.
void ignorePipeSignalInThisThread()
{
    sigset_t pipeSignal;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipeSignal, nullptr);
}

// Waits a little for `fd`, so that a thread can see that the stand-in goes.
bool ready(int fd, short events)
{
    pollfd watched{fd, events, 0};
    return ::poll(&watched, 1, 50) > 0;
}

} // namespace

void StandInRemoteDesktopPortal::writeInBackground(int fd, QByteArray data)
{
    m_pipes.emplace_back([this, fd, data = std::move(data)] {
        ignorePipeSignalInThisThread();
        qsizetype written = 0;
        while (written < data.size() && !m_stopping) {
            if (!ready(fd, POLLOUT)) {
                continue;
            }
            const ssize_t count =
                ::write(fd, data.constData() + written, static_cast<std::size_t>(data.size() - written));
            if (count <= 0) {
                break;
            }
            written += count;
        }
        ::close(fd);
    });
}

void StandInRemoteDesktopPortal::readPasteInBackground(int fd)
{
    m_pipes.emplace_back([this, fd] {
        QByteArray data;
        std::array<char, 4096> buffer{};
        while (!m_stopping) {
            if (!ready(fd, POLLIN)) {
                continue;
            }
            const ssize_t count = ::read(fd, buffer.data(), buffer.size());
            if (count <= 0) {
                break;
            }
            data.append(buffer.data(), count);
        }
        ::close(fd);
        const QMutexLocker lock(&m_mutex);
        recordPaste(QString::fromUtf8(data));
    });
}

void StandInRemoteDesktopPortal::recordPaste(const QString &text)
{
    m_pasted << text;
    QMetaObject::invokeMethod(this, [this, text] { emit pastedText(text); }, Qt::QueuedConnection);
}

void StandInRemoteDesktopPortal::forgetCaller(const QString &uniqueName)
{
    m_callers->removeWatchedService(uniqueName);
    m_pending.removeIf([&](const PendingRequest &request) { return request.caller == uniqueName; });
    m_sessions.removeIf([&](const auto &session) { return session.value().owner == uniqueName; });
}

} // namespace quillfern::testing
