#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <avahi-client/client.h>
#include <avahi-client/publish.h>

#include <functional>
#include <optional>

namespace quillfern::peer {

// Keeps one DNS-SD service registered with avahi-daemon for as long as it is
// wanted: through name collisions, host name changes and daemon restarts.
// Every member runs on the thread of the Avahi event loop `poll` belongs to,
// or after that thread has stopped.
class AvahiRegistration {
public:
    struct Service {
        // UTF-8, at most 63 bytes.
        QByteArray instanceName;
        quint16 port = 0;
        // Entries of the TXT record, each "key=value".
        QList<QByteArray> txt;
    };

    // Called with a text for the user whenever the service cannot be
    // registered; on the Avahi thread.
    using FailureReport = std::function<void(const QString &description)>;

    AvahiRegistration(const AvahiPoll *poll, QByteArray serviceType, FailureReport report);
    ~AvahiRegistration();

    AvahiRegistration(const AvahiRegistration &) = delete;
    AvahiRegistration &operator=(const AvahiRegistration &) = delete;

    // Registers `service` in place of whatever was registered before; when
    // avahi-daemon is not running, registers it once the daemon starts.
    void publish(Service service);
    void withdraw();

private:
    static void onClientState(AvahiClient *client, AvahiClientState state, void *self);
    static void onGroupState(AvahiEntryGroup *group, AvahiEntryGroupState state, void *self);
    void clientStateChanged(AvahiClient *client, AvahiClientState state);
    void groupStateChanged(AvahiEntryGroup *group, AvahiEntryGroupState state);

    void connect();
    void registerService(AvahiClient *client);
    bool takeAlternativeName();
    void dropGroup();
    void reportDaemonMissing();
    void report(int avahiError);

    const AvahiPoll *m_poll;
    const QByteArray m_serviceType;
    const FailureReport m_report;

    // Its name changes when another service holds the one asked for.
    std::optional<Service> m_wanted;
    AvahiClient *m_client = nullptr;
    // Owned by m_client, which frees it with itself.
    AvahiEntryGroup *m_group = nullptr;
    // A daemon that stays away is reported once, not at every state change.
    bool m_absenceReported = false;
};

} // namespace quillfern::peer
