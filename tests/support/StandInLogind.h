#pragma once

#include <QDBusConnection>
#include <QDBusContext>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace quillfern::testing {

// logind's manager and the caller's session, and GNOME's session manager,
// answering on buses of the test's own. Each call that would act is
// recorded as a line: "Suspend true", "Lock", "Logout 1".
class StandInLogind {
public:
    struct Answers {
        // What CanSuspend, CanReboot and CanPowerOff say.
        QString canSuspend = QStringLiteral("yes");
        QString canReboot = QStringLiteral("yes");
        QString canPowerOff = QStringLiteral("yes");
        // Calls answered with an access-denied error, by member name.
        QSet<QString> refused{};
    };

    explicit StandInLogind(Answers answers);
    ~StandInLogind();

    // logind on `systemBus`; false when a name or an object could not be
    // taken.
    bool serveLogind(QDBusConnection systemBus);
    // GNOME's session manager on `sessionBus`.
    bool serveSessionManager(QDBusConnection sessionBus);

    const QStringList &calls() const { return m_calls; }
    // Told of each call as it is recorded.
    void onCall(std::function<void(const QString &)> observer) { m_observer = std::move(observer); }

    // What the exported objects use.
    const Answers &answers() const { return m_answers; }
    // Records the call; false when the answers say to refuse it.
    bool record(const QString &member, const QString &line);

private:
    Answers m_answers;
    QStringList m_calls;
    std::function<void(const QString &)> m_observer;
    std::unique_ptr<QObject> m_manager;
    std::unique_ptr<QObject> m_session;
    std::unique_ptr<QObject> m_sessionManager;
};

class StandInLogindManager : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Manager")

public:
    explicit StandInLogindManager(StandInLogind &logind)
        : m_logind(logind)
    {
    }

public Q_SLOTS:
    QString CanSuspend();
    QString CanReboot();
    QString CanPowerOff();
    void Suspend(bool interactive);
    void Reboot(bool interactive);
    void PowerOff(bool interactive);

private:
    QString can(const QString &member, const QString &answer);
    void act(const QString &member, bool interactive);

    StandInLogind &m_logind;
};

class StandInLogindSession : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Session")

public:
    explicit StandInLogindSession(StandInLogind &logind)
        : m_logind(logind)
    {
    }

public Q_SLOTS:
    void Lock();

private:
    StandInLogind &m_logind;
};

class StandInGnomeSessionManager : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.gnome.SessionManager")

public:
    explicit StandInGnomeSessionManager(StandInLogind &logind)
        : m_logind(logind)
    {
    }

public Q_SLOTS:
    void Logout(uint mode);

private:
    StandInLogind &m_logind;
};

} // namespace quillfern::testing
