#include "platform/linux/power/DesktopSessionPower.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QLoggingCategory>

#include <array>
#include <memory>
#include <optional>
#include <utility>

namespace quillfern::platform::power {

using control::PowerAction;

namespace {

Q_LOGGING_CATEGORY(powerLog, "quillfern.power")

const QString logindService = QStringLiteral("org.freedesktop.login1");
const QString logindPath = QStringLiteral("/org/freedesktop/login1");
const QString managerInterface = QStringLiteral("org.freedesktop.login1.Manager");
// logind's name for the session of the process that calls.
const QString ownSessionPath = QStringLiteral("/org/freedesktop/login1/session/auto");
const QString sessionInterface = QStringLiteral("org.freedesktop.login1.Session");

// Long enough for the user at the computer to answer a password prompt of
// the desktop's polkit agent.
constexpr int actionTimeoutMilliseconds = 120000;

struct LogindVerb {
    QString can;
    QString perform;
};

std::optional<LogindVerb> logindVerb(PowerAction action)
{
    switch (action) {
    case PowerAction::suspend:
        return LogindVerb{QStringLiteral("CanSuspend"), QStringLiteral("Suspend")};
    case PowerAction::restart:
        return LogindVerb{QStringLiteral("CanReboot"), QStringLiteral("Reboot")};
    case PowerAction::powerOff:
        return LogindVerb{QStringLiteral("CanPowerOff"), QStringLiteral("PowerOff")};
    case PowerAction::lockScreen:
    case PowerAction::logOut:
        break;
    }
    return std::nullopt;
}

// "challenge" means allowed once the user authenticates, which the
// interactive call lets the desktop ask for.
bool logindOffers(const QString &answer)
{
    return answer == QLatin1String("yes") || answer == QLatin1String("challenge");
}

struct SessionManager {
    QString service;
    QString path;
    QString interface;
    QString method;
    QVariantList arguments;
};

// Each logs out without a dialog of its own, the phone's user having
// confirmed already, and lets the session's programs save or object first.
const std::array<SessionManager, 3> &sessionManagers()
{
    static const std::array<SessionManager, 3> managers = {{
        // Mode 1: no confirmation dialog; inhibitors still hold.
        {QStringLiteral("org.gnome.SessionManager"),
         QStringLiteral("/org/gnome/SessionManager"),
         QStringLiteral("org.gnome.SessionManager"),
         QStringLiteral("Logout"),
         {QVariant::fromValue(1u)}},
        {QStringLiteral("org.kde.Shutdown"),
         QStringLiteral("/Shutdown"),
         QStringLiteral("org.kde.Shutdown"),
         QStringLiteral("logout"),
         {}},
        // No dialog, and programs may save.
        {QStringLiteral("org.xfce.SessionManager"),
         QStringLiteral("/org/xfce/SessionManager"),
         QStringLiteral("org.xfce.Session.Manager"),
         QStringLiteral("Logout"),
         {false, true}},
    }};
    return managers;
}

bool isRegistered(const QDBusConnection &bus, const QString &service)
{
    QDBusConnectionInterface *names = bus.isConnected() ? bus.interface() : nullptr;
    return names && names->isServiceRegistered(service);
}

const SessionManager *runningSessionManager(const QDBusConnection &bus)
{
    for (const SessionManager &manager : sessionManagers()) {
        if (isRegistered(bus, manager.service)) {
            return &manager;
        }
    }
    return nullptr;
}

QDBusMessage managerCall(const QString &method)
{
    return QDBusMessage::createMethodCall(logindService, logindPath, managerInterface, method);
}

// Asks logind whether it offers `verb`, calling `answer` with its word.
void askLogind(QDBusConnection bus, const LogindVerb &verb, QObject *context, std::function<void(bool)> answer)
{
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(managerCall(verb.can)), context);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                     [answer = std::move(answer), verb](QDBusPendingCallWatcher *finished) {
                         finished->deleteLater();
                         const QDBusPendingReply<QString> reply = *finished;
                         if (reply.isError()) {
                             qCWarning(powerLog, "logind did not say whether it can %s: %s",
                                       qUtf8Printable(verb.perform), qUtf8Printable(reply.error().message()));
                         }
                         answer(!reply.isError() && logindOffers(reply.value()));
                     });
}

} // namespace

DesktopSessionPower::DesktopSessionPower(QDBusConnection systemBus, QDBusConnection sessionBus)
    : m_system(std::move(systemBus))
    , m_session(std::move(sessionBus))
{
}

bool DesktopSessionPower::logindRuns() const
{
    return isRegistered(m_system, logindService);
}

void DesktopSessionPower::findOfferedActions(Offered offered)
{
    struct Answers {
        std::array<bool, control::allPowerActions.size()> offered{};
        int waiting = 0;
        Offered done;

        void tell()
        {
            std::vector<PowerAction> actions;
            for (PowerAction action : control::allPowerActions) {
                if (offered[static_cast<std::size_t>(action)]) {
                    actions.push_back(action);
                }
            }
            done(actions);
        }
    };
    const auto answers = std::make_shared<Answers>();
    answers->done = std::move(offered);
    answers->offered[static_cast<std::size_t>(PowerAction::logOut)] = runningSessionManager(m_session) != nullptr;
    if (!logindRuns()) {
        answers->tell();
        return;
    }
    answers->offered[static_cast<std::size_t>(PowerAction::lockScreen)] = true;
    for (PowerAction action : {PowerAction::suspend, PowerAction::restart, PowerAction::powerOff}) {
        ++answers->waiting;
        askLogind(m_system, *logindVerb(action), &m_calls, [answers, action](bool offers) {
            answers->offered[static_cast<std::size_t>(action)] = offers;
            if (--answers->waiting == 0) {
                answers->tell();
            }
        });
    }
}

void DesktopSessionPower::perform(PowerAction action, Done done)
{
    switch (action) {
    case PowerAction::lockScreen:
        if (!logindRuns()) {
            done(Outcome::notOffered);
            return;
        }
        call(m_system,
             QDBusMessage::createMethodCall(logindService, ownSessionPath, sessionInterface, QStringLiteral("Lock")),
             std::move(done));
        return;
    case PowerAction::suspend:
    case PowerAction::restart:
    case PowerAction::powerOff:
        performThroughLogind(action, std::move(done));
        return;
    case PowerAction::logOut:
        logOut(std::move(done));
        return;
    }
}

// Asked first whether it may, since logind would otherwise take a verb it
// cannot carry out on this machine (no swap to suspend to, say) and fail
// only later, or queue it behind an inhibitor.
void DesktopSessionPower::performThroughLogind(PowerAction action, Done done)
{
    if (!logindRuns()) {
        done(Outcome::notOffered);
        return;
    }
    const LogindVerb verb = *logindVerb(action);
    askLogind(m_system, verb, &m_calls, [this, verb, done = std::move(done)](bool offers) mutable {
        if (!offers) {
            done(Outcome::notOffered);
            return;
        }
        QDBusMessage message = managerCall(verb.perform);
        message << true;
        call(m_system, message, std::move(done));
    });
}

void DesktopSessionPower::logOut(Done done)
{
    const SessionManager *manager = runningSessionManager(m_session);
    if (!manager) {
        done(Outcome::notOffered);
        return;
    }
    QDBusMessage message =
        QDBusMessage::createMethodCall(manager->service, manager->path, manager->interface, manager->method);
    message.setArguments(manager->arguments);
    call(m_session, message, std::move(done));
}

void DesktopSessionPower::call(QDBusConnection bus, const QDBusMessage &message, Done done)
{
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(message, actionTimeoutMilliseconds), &m_calls);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                     [done = std::move(done), member = message.member()](QDBusPendingCallWatcher *finished) {
                         finished->deleteLater();
                         if (finished->isError()) {
                             qCWarning(powerLog, "%s was refused: %s", qUtf8Printable(member),
                                       qUtf8Printable(finished->error().message()));
                             done(Outcome::refused);
                             return;
                         }
                         done(Outcome::accepted);
                     });
}

} // namespace quillfern::platform::power
