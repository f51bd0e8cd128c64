#include "peer/discovery/AvahiRegistration.h"

#include "peer/discovery/AvahiFailureText.h"

#include <QtDebug>

#include <avahi-common/alternative.h>
#include <avahi-common/error.h>
#include <avahi-common/malloc.h>
#include <avahi-common/strlst.h>

#include <memory>

namespace quillfern::peer {
namespace {

struct StringListDeleter {
    void operator()(AvahiStringList *list) const { avahi_string_list_free(list); }
};
using StringList = std::unique_ptr<AvahiStringList, StringListDeleter>;

} // namespace

AvahiRegistration::AvahiRegistration(const AvahiPoll *poll, QByteArray serviceType, FailureReport report)
    : m_poll(poll)
    , m_serviceType(std::move(serviceType))
    , m_report(std::move(report))
{
}

AvahiRegistration::~AvahiRegistration()
{
    // Freeing the client closes its connection first, and the daemon drops
    // the services of a client that left.
    if (m_client != nullptr) {
        avahi_client_free(m_client);
    }
}

void AvahiRegistration::publish(Service service)
{
    m_wanted = std::move(service);
    m_absenceReported = false;
    if (m_client == nullptr) {
        connect();
        return;
    }
    switch (avahi_client_get_state(m_client)) {
    case AVAHI_CLIENT_S_RUNNING:
        registerService(m_client);
        break;
    case AVAHI_CLIENT_CONNECTING:
        reportDaemonMissing();
        break;
    case AVAHI_CLIENT_S_REGISTERING:
    case AVAHI_CLIENT_S_COLLISION:
        // The daemon is settling its host name; the service is registered
        // when it runs.
        break;
    case AVAHI_CLIENT_FAILURE:
        // Not kept: a failed client is freed as it fails.
        break;
    }
}

void AvahiRegistration::withdraw()
{
    m_wanted.reset();
    dropGroup();
}

void AvahiRegistration::onClientState(AvahiClient *client, AvahiClientState state, void *self)
{
    static_cast<AvahiRegistration *>(self)->clientStateChanged(client, state);
}

void AvahiRegistration::onGroupState(AvahiEntryGroup *group, AvahiEntryGroupState state, void *self)
{
    static_cast<AvahiRegistration *>(self)->groupStateChanged(group, state);
}

// `client` rather than m_client: the first call comes from inside
// avahi_client_new(), before it has returned the client.
void AvahiRegistration::clientStateChanged(AvahiClient *client, AvahiClientState state)
{
    switch (state) {
    case AVAHI_CLIENT_S_RUNNING:
        m_absenceReported = false;
        registerService(client);
        break;
    case AVAHI_CLIENT_S_REGISTERING:
    case AVAHI_CLIENT_S_COLLISION:
        // The daemon is (re)establishing its host name; a service registered
        // now would point at the old one. It comes back once the daemon runs.
        dropGroup();
        break;
    case AVAHI_CLIENT_CONNECTING:
        reportDaemonMissing();
        break;
    case AVAHI_CLIENT_FAILURE: {
        const int error = avahi_client_errno(client);
        m_group = nullptr;
        avahi_client_free(client);
        m_client = nullptr;
        if (error == AVAHI_ERR_DISCONNECTED) {
            // The daemon stopped or restarted. A new client waits for it to
            // come back, and registers the service again then.
            connect();
        } else if (m_wanted) {
            report(error);
        }
        break;
    }
    }
}

void AvahiRegistration::groupStateChanged(AvahiEntryGroup *group, AvahiEntryGroupState state)
{
    switch (state) {
    case AVAHI_ENTRY_GROUP_COLLISION:
        // Another host on the network announced the same name.
        if (takeAlternativeName()) {
            registerService(avahi_entry_group_get_client(group));
        }
        break;
    case AVAHI_ENTRY_GROUP_FAILURE:
        report(avahi_client_errno(avahi_entry_group_get_client(group)));
        break;
    case AVAHI_ENTRY_GROUP_UNCOMMITED:
    case AVAHI_ENTRY_GROUP_REGISTERING:
    case AVAHI_ENTRY_GROUP_ESTABLISHED:
        break;
    }
}

void AvahiRegistration::connect()
{
    int error = AVAHI_OK;
    // Without NO_FAIL a missing daemon would be final; with it the client
    // waits for the daemon and reports CONNECTING meanwhile.
    AvahiClient *client =
        avahi_client_new(m_poll, AVAHI_CLIENT_NO_FAIL, &AvahiRegistration::onClientState, this, &error);
    if (client == nullptr) {
        // Even NO_FAIL cannot wait for a system bus that is not there; the
        // next publish() tries again.
        if (m_wanted) {
            report(error);
        }
        return;
    }
    m_client = client;
}

void AvahiRegistration::registerService(AvahiClient *client)
{
    if (!m_wanted) {
        return;
    }
    dropGroup();
    m_group = avahi_entry_group_new(client, &AvahiRegistration::onGroupState, this);
    if (m_group == nullptr) {
        report(avahi_client_errno(client));
        return;
    }
    AvahiStringList *list = nullptr;
    for (const QByteArray &entry : m_wanted->txt) {
        AvahiStringList *longer = avahi_string_list_add(list, entry.constData());
        if (longer == nullptr) {
            avahi_string_list_free(list);
            report(AVAHI_ERR_NO_MEMORY);
            return;
        }
        list = longer;
    }
    const StringList txt(list);
    int result = AVAHI_OK;
    do {
        result = avahi_entry_group_add_service_strlst(
            m_group, AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC, AvahiPublishFlags(0), m_wanted->instanceName.constData(),
            m_serviceType.constData(), nullptr, nullptr, m_wanted->port, txt.get());
        // Another client of this daemon registered the name first.
    } while (result == AVAHI_ERR_COLLISION && takeAlternativeName());
    if (result < 0) {
        if (result != AVAHI_ERR_COLLISION) {
            report(result);
        }
        return;
    }
    result = avahi_entry_group_commit(m_group);
    if (result < 0) {
        report(result);
    }
}

bool AvahiRegistration::takeAlternativeName()
{
    // "Name" becomes "Name #2", "Name #2" becomes "Name #3", and so on.
    char *alternative = avahi_alternative_service_name(m_wanted->instanceName.constData());
    if (alternative == nullptr) {
        report(AVAHI_ERR_NO_MEMORY);
        return false;
    }
    m_wanted->instanceName = alternative;
    avahi_free(alternative);
    return true;
}

void AvahiRegistration::dropGroup()
{
    if (m_group == nullptr) {
        return;
    }
    // The group is gone from this side whatever the daemon answers, and a
    // daemon that did not hear about it drops it when this client leaves.
    const int result = avahi_entry_group_free(m_group);
    m_group = nullptr;
    if (result < 0) {
        qWarning("avahi-daemon did not withdraw the discovery service: %s", avahi_strerror(result));
    }
}

void AvahiRegistration::reportDaemonMissing()
{
    if (m_wanted && !m_absenceReported) {
        m_absenceReported = true;
        report(AVAHI_ERR_NO_DAEMON);
    }
}

void AvahiRegistration::report(int avahiError)
{
    m_report(avahiFailureText(avahiError));
}

} // namespace quillfern::peer
