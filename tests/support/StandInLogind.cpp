#include "StandInLogind.h"

#include <QDBusError>

namespace quillfern::testing {

namespace {

const QString accessDenied = QStringLiteral("org.freedesktop.DBus.Error.AccessDenied");

} // namespace

StandInLogind::StandInLogind(Answers answers)
    : m_answers(std::move(answers))
{
}

StandInLogind::~StandInLogind() = default;

bool StandInLogind::serveLogind(QDBusConnection systemBus)
{
    m_manager = std::make_unique<StandInLogindManager>(*this);
    m_session = std::make_unique<StandInLogindSession>(*this);
    return systemBus.registerObject(QStringLiteral("/org/freedesktop/login1"), m_manager.get(),
                                    QDBusConnection::ExportAllSlots)
           && systemBus.registerObject(QStringLiteral("/org/freedesktop/login1/session/auto"), m_session.get(),
                                       QDBusConnection::ExportAllSlots)
           && systemBus.registerService(QStringLiteral("org.freedesktop.login1"));
}

bool StandInLogind::serveSessionManager(QDBusConnection sessionBus)
{
    m_sessionManager = std::make_unique<StandInGnomeSessionManager>(*this);
    return sessionBus.registerObject(QStringLiteral("/org/gnome/SessionManager"), m_sessionManager.get(),
                                     QDBusConnection::ExportAllSlots)
           && sessionBus.registerService(QStringLiteral("org.gnome.SessionManager"));
}

bool StandInLogind::record(const QString &member, const QString &line)
{
    m_calls << line;
    if (m_observer) {
        m_observer(line);
    }
    return !m_answers.refused.contains(member);
}

QString StandInLogindManager::can(const QString &member, const QString &answer)
{
    if (!m_logind.record(member, member)) {
        sendErrorReply(accessDenied, QStringLiteral("not for you"));
    }
    return answer;
}

void StandInLogindManager::act(const QString &member, bool interactive)
{
    if (!m_logind.record(member, member + (interactive ? QStringLiteral(" true") : QStringLiteral(" false")))) {
        sendErrorReply(accessDenied, QStringLiteral("Access denied"));
    }
}

QString StandInLogindManager::CanSuspend()
{
    return can(QStringLiteral("CanSuspend"), m_logind.answers().canSuspend);
}

QString StandInLogindManager::CanReboot()
{
    return can(QStringLiteral("CanReboot"), m_logind.answers().canReboot);
}

QString StandInLogindManager::CanPowerOff()
{
    return can(QStringLiteral("CanPowerOff"), m_logind.answers().canPowerOff);
}

void StandInLogindManager::Suspend(bool interactive)
{
    act(QStringLiteral("Suspend"), interactive);
}

void StandInLogindManager::Reboot(bool interactive)
{
    act(QStringLiteral("Reboot"), interactive);
}

void StandInLogindManager::PowerOff(bool interactive)
{
    act(QStringLiteral("PowerOff"), interactive);
}

void StandInLogindSession::Lock()
{
    if (!m_logind.record(QStringLiteral("Lock"), QStringLiteral("Lock"))) {
        sendErrorReply(accessDenied, QStringLiteral("Access denied"));
    }
}

void StandInGnomeSessionManager::Logout(uint mode)
{
    if (!m_logind.record(QStringLiteral("Logout"), QStringLiteral("Logout %1").arg(mode))) {
        sendErrorReply(accessDenied, QStringLiteral("Access denied"));
    }
}

} // namespace quillfern::testing
