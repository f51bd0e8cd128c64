/*
 * Takes a one-time list of the services of one DNS-SD type by driving avahi-client from a simple
 * poll loop on the calling thread. begin() connects and starts a browser, then run() iterates the
 * loop, and the static callbacks record what they learn in the session. Each service the browser
 * reports starts a resolver, whose answer becomes a result. The loop ends on an error, at the
 * deadline, or once the browser is done and no resolver is pending. browse() then takes the
 * results out and sorts them.
 */
#include "peer/discovery/AvahiBrowser.h"

#include "peer/discovery/AvahiFailureText.h"
#include "peer/discovery/ServiceType.h"

#include <QDeadlineTimer>

#include <avahi-client/client.h>
#include <avahi-client/lookup.h>
#include <avahi-common/address.h>
#include <avahi-common/error.h>
#include <avahi-common/malloc.h>
#include <avahi-common/simple-watch.h>
#include <avahi-common/strlst.h>

#include <net/if.h>

#include <algorithm>
#include <cerrno>

namespace quillfern::peer {
namespace {

// Matches fe80::/10, so only the top two bits of the second byte count: fe80 and febf pass, while
// fec0 does not, as 0xc0 & 0xc0 is 0xc0.
bool isIpv6LinkLocal(const AvahiAddress &address)
{
    return address.proto == AVAHI_PROTO_INET6 && address.data.ipv6.address[0] == 0xfe
           && (address.data.ipv6.address[1] & 0xc0) == 0x80;
}

QString addressText(const AvahiAddress &address, AvahiIfIndex interface)
{
    char text[AVAHI_ADDRESS_STR_MAX];
    if (avahi_address_snprint(text, sizeof text, &address) == nullptr) {
        return {};
    }
    QString result = QString::fromLatin1(text);
    if (isIpv6LinkLocal(address)) {
        char name[IF_NAMESIZE];
        // An interface can vanish between the answer and this lookup; its number then stands in
        // for the name, as in "fe80::1%3".
        const bool named = if_indextoname(static_cast<unsigned>(interface), name) != nullptr;
        result += QLatin1Char('%') + (named ? QString::fromLocal8Bit(name) : QString::number(interface));
    }
    return result;
}

QMap<QString, QString> txtEntries(AvahiStringList *list)
{
    QMap<QString, QString> entries;
    for (AvahiStringList *entry = list; entry != nullptr; entry = avahi_string_list_get_next(entry)) {
        char *key = nullptr;
        char *value = nullptr;
        std::size_t size = 0;
        if (avahi_string_list_get_pair(entry, &key, &value, &size) < 0) {
            continue;
        }
        // The value is read by its size, since TXT data may contain zero bytes.
        entries.insert(QString::fromUtf8(key),
                       value == nullptr ? QString() : QString::fromUtf8(value, static_cast<qsizetype>(size)));
        // avahi_string_list_get_pair() allocates both strings and leaves them to the caller.
        avahi_free(key);
        avahi_free(value);
    }
    return entries;
}

// One browse, from connecting to avahi-daemon to the last resolution. All of
// it runs on the calling thread, in avahi_simple_poll_iterate().
class BrowseSession {
public:
    BrowseSession() = default;
    ~BrowseSession()
    {
        // Frees the browser and the resolvers still running with it.
        if (m_client != nullptr) {
            avahi_client_free(m_client);
        }
        // The loop goes last, because the client has its watches and timeouts registered there
        // until it is freed.
        if (m_loop != nullptr) {
            avahi_simple_poll_free(m_loop);
        }
    }

    // The callbacks hold this object's address, and a copy would free the client and loop a second
    // time.
    BrowseSession(const BrowseSession &) = delete;
    BrowseSession &operator=(const BrowseSession &) = delete;

    void run(std::chrono::milliseconds timeout)
    {
        if (!begin()) {
            return;
        }
        const QDeadlineTimer deadline(timeout);
        // Neither condition is enough alone: no resolver is pending before the first service is
        // reported, and the browser can finish while resolvers are still waiting.
        while (m_error.isEmpty() && !(m_allForNow && m_resolving == 0)) {
            // Recomputed on each pass so that the timeout bounds the whole browse: with 2000 ms
            // allowed and 1500 gone, the next wait lasts at most 500.
            const qint64 remaining = deadline.remainingTime();
            if (remaining <= 0) {
                return;
            }
            const int result = avahi_simple_poll_iterate(m_loop, static_cast<int>(remaining));
            // A signal cutting the wait short is no reason to give up.
            if (result != 0 && !(result < 0 && errno == EINTR)) {
                m_error = QStringLiteral("Network discovery stopped: its event loop failed");
            }
        }
    }

    // Moves the results out, so it is meant to be called once, after run().
    std::vector<DiscoveredService> takeFound() { return std::move(m_found); }
    QString error() const { return m_error; }

private:
    // On false, m_error says why, and the destructor frees whatever was already created.
    bool begin()
    {
        m_loop = avahi_simple_poll_new();
        if (m_loop == nullptr) {
            m_error = avahiFailureText(AVAHI_ERR_NO_MEMORY);
            return false;
        }
        int error = AVAHI_OK;
        // Without NO_FAIL, so that a missing daemon is reported at once
        // rather than waited for.
        m_client = avahi_client_new(avahi_simple_poll_get(m_loop), AvahiClientFlags(0), &BrowseSession::onClientState,
                                    this, &error);
        if (m_client == nullptr) {
            m_error = avahiFailureText(error);
            return false;
        }
        // The browser's pointer is not kept because the client owns it. Leaving interface and
        // protocol open means one desktop can be reported several times, once for each combination
        // it is seen on.
        if (avahi_service_browser_new(m_client, AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC, dnsSdServiceType, nullptr,
                                      AvahiLookupFlags(0), &BrowseSession::onBrowse, this)
            == nullptr) {
            m_error = avahiFailureText(avahi_client_errno(m_client));
            return false;
        }
        return true;
    }

    // Can run inside avahi_client_new(), before m_client is set, so it uses the client it is
    // given.
    static void onClientState(AvahiClient *client, AvahiClientState state, void *self)
    {
        if (state == AVAHI_CLIENT_FAILURE) {
            static_cast<BrowseSession *>(self)->m_error = avahiFailureText(avahi_client_errno(client));
        }
    }

    static void onBrowse(AvahiServiceBrowser *browser, AvahiIfIndex interface, AvahiProtocol protocol,
                         AvahiBrowserEvent event, const char *name, const char *type, const char *domain,
                         AvahiLookupResultFlags, void *self)
    {
        auto *session = static_cast<BrowseSession *>(self);
        AvahiClient *client = avahi_service_browser_get_client(browser);
        switch (event) {
        case AVAHI_BROWSER_NEW:
            if (avahi_service_resolver_new(client, interface, protocol, name, type, domain, AVAHI_PROTO_UNSPEC,
                                           AvahiLookupFlags(0), &BrowseSession::onResolve, session)
                == nullptr) {
                session->m_error = avahiFailureText(avahi_client_errno(client));
                return;
            }
            // Counted only once the resolver exists, since onResolve() takes one off for each; a
            // count without a resolver would hold run() until its deadline.
            ++session->m_resolving;
            break;
        case AVAHI_BROWSER_ALL_FOR_NOW:
            session->m_allForNow = true;
            break;
        case AVAHI_BROWSER_FAILURE:
            session->m_error = avahiFailureText(avahi_client_errno(client));
            break;
        case AVAHI_BROWSER_REMOVE:
        case AVAHI_BROWSER_CACHE_EXHAUSTED:
            // The list is a snapshot: a desktop leaving while it is taken
            // may or may not be on it.
            break;
        }
    }

    static void onResolve(AvahiServiceResolver *resolver, AvahiIfIndex interface, AvahiProtocol,
                          AvahiResolverEvent event, const char *name, const char *, const char *, const char *hostName,
                          const AvahiAddress *address, uint16_t port, AvahiStringList *txt, AvahiLookupResultFlags,
                          void *self)
    {
        auto *session = static_cast<BrowseSession *>(self);
        // A desktop that does not resolve, typically because its host has
        // gone, cannot be connected to and is left out.
        if (event == AVAHI_RESOLVER_FOUND) {
            session->m_found.push_back(DiscoveredService{QString::fromUtf8(name), QString::fromUtf8(hostName),
                                                         addressText(*address, interface), port, txtEntries(txt)});
        }
        // Failures count down too, or one unreachable desktop would keep the browse waiting until
        // the timeout.
        --session->m_resolving;
        // A resolver left alive keeps watching and could call back again, adding a second entry
        // and counting down twice.
        avahi_service_resolver_free(resolver);
    }

    AvahiSimplePoll *m_loop = nullptr;
    AvahiClient *m_client = nullptr;
    std::vector<DiscoveredService> m_found;
    // Any text here stops the loop in run(); results found earlier are kept.
    QString m_error;
    bool m_allForNow = false;
    // Resolvers started that have not answered yet.
    int m_resolving = 0;
};

} // namespace

std::vector<DiscoveredService> AvahiBrowser::browse(std::chrono::milliseconds timeout, QString *error)
{
    BrowseSession session;
    session.run(timeout);
    *error = session.error();
    std::vector<DiscoveredService> found = session.takeFound();
    // Stable, so entries sharing a name, such as one desktop's several addresses, stay in the
    // order they were resolved.
    std::ranges::stable_sort(found, {}, &DiscoveredService::instanceName);
    return found;
}

} // namespace quillfern::peer
