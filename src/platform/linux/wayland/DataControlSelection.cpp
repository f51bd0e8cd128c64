#include "platform/linux/wayland/DataControlSelection.h"

#include "platform/linux/clipboard/PlainTextFormat.h"

#include "ext-data-control-v1-client-protocol.h"
#include "wlr-data-control-unstable-v1-client-protocol.h"

#include <wayland-client.h>

#include <poll.h>

#include <cstring>
#include <unordered_map>
#include <utility>

namespace quillfern::platform::wayland {

// The two protocols differ in their names only; each one's calls, spelled
// once here, let one device serve both.
struct ExtDataControl {
    using Manager = ext_data_control_manager_v1;
    using Device = ext_data_control_device_v1;
    using Offer = ext_data_control_offer_v1;
    using DeviceListener = ext_data_control_device_v1_listener;
    using OfferListener = ext_data_control_offer_v1_listener;
    static constexpr const wl_interface *managerInterface = &ext_data_control_manager_v1_interface;
    static constexpr auto getDevice = ext_data_control_manager_v1_get_data_device;
    static constexpr auto destroyManager = ext_data_control_manager_v1_destroy;
    static constexpr auto addDeviceListener = ext_data_control_device_v1_add_listener;
    static constexpr auto destroyDevice = ext_data_control_device_v1_destroy;
    static constexpr auto addOfferListener = ext_data_control_offer_v1_add_listener;
    static constexpr auto destroyOffer = ext_data_control_offer_v1_destroy;
};

struct WlrDataControl {
    using Manager = zwlr_data_control_manager_v1;
    using Device = zwlr_data_control_device_v1;
    using Offer = zwlr_data_control_offer_v1;
    using DeviceListener = zwlr_data_control_device_v1_listener;
    using OfferListener = zwlr_data_control_offer_v1_listener;
    static constexpr const wl_interface *managerInterface = &zwlr_data_control_manager_v1_interface;
    static constexpr auto getDevice = zwlr_data_control_manager_v1_get_data_device;
    static constexpr auto destroyManager = zwlr_data_control_manager_v1_destroy;
    static constexpr auto addDeviceListener = zwlr_data_control_device_v1_add_listener;
    static constexpr auto destroyDevice = zwlr_data_control_device_v1_destroy;
    static constexpr auto addOfferListener = zwlr_data_control_offer_v1_add_listener;
    static constexpr auto destroyOffer = zwlr_data_control_offer_v1_destroy;
};

// The seat's data device, whatever the protocol; it tells its owner of each
// selection and of its end.
class DataControlSelection::Device {
public:
    explicit Device(DataControlSelection &owner)
        : m_owner(owner)
    {
    }
    virtual ~Device() = default;

    Device(const Device &) = delete;
    Device &operator=(const Device &) = delete;

protected:
    void announceSelection(bool offersText) { m_owner.selectionChanged(offersText); }
    void announceEnd() { m_owner.deviceFinished(); }

private:
    DataControlSelection &m_owner;
};

namespace {

template <typename Protocol>
class DeviceOf final : public DataControlSelection::Device {
public:
    // Takes over `manager`.
    DeviceOf(DataControlSelection &owner, typename Protocol::Manager *manager, wl_seat *seat)
        : Device(owner)
        , m_manager(manager)
        , m_device(Protocol::getDevice(manager, seat))
    {
        Protocol::addDeviceListener(m_device, &deviceListener, this);
    }

    ~DeviceOf() override
    {
        for (const auto &[offer, offersText] : m_offers) {
            Protocol::destroyOffer(offer);
        }
        if (m_device != nullptr) {
            Protocol::destroyDevice(m_device);
        }
        Protocol::destroyManager(m_manager);
    }

    DeviceOf(const DeviceOf &) = delete;
    DeviceOf &operator=(const DeviceOf &) = delete;

private:
    using Offer = typename Protocol::Offer;

    static void dataOffer(void *data, typename Protocol::Device *, Offer *offer)
    {
        auto *self = static_cast<DeviceOf *>(data);
        self->m_offers.emplace(offer, false);
        Protocol::addOfferListener(offer, &offerListener, self);
    }

    static void offerType(void *data, Offer *offer, const char *type)
    {
        auto *self = static_cast<DeviceOf *>(data);
        const auto known = self->m_offers.find(offer);
        if (known != self->m_offers.end() && clipboard::namesText(QByteArray(type))) {
            known->second = true;
        }
    }

    static void selection(void *data, typename Protocol::Device *, Offer *offer)
    {
        auto *self = static_cast<DeviceOf *>(data);
        self->forget(std::exchange(self->m_selection, offer));
        const auto known = self->m_offers.find(offer);
        self->announceSelection(known != self->m_offers.end() && known->second);
    }

    // The primary selection is not the clipboard; its offers go at once.
    static void primarySelection(void *data, typename Protocol::Device *, Offer *offer)
    {
        static_cast<DeviceOf *>(data)->forget(offer);
    }

    static void finished(void *data, typename Protocol::Device *)
    {
        auto *self = static_cast<DeviceOf *>(data);
        Protocol::destroyDevice(std::exchange(self->m_device, nullptr));
        self->announceEnd();
    }

    void forget(Offer *offer)
    {
        if (offer != nullptr && m_offers.erase(offer) > 0) {
            Protocol::destroyOffer(offer);
        }
    }

    static constexpr typename Protocol::DeviceListener deviceListener{dataOffer, selection, finished, primarySelection};
    static constexpr typename Protocol::OfferListener offerListener{offerType};

    typename Protocol::Manager *m_manager;
    typename Protocol::Device *m_device;
    // Every offer the compositor introduced and not yet taken back, and
    // whether it offers text.
    std::unordered_map<Offer *, bool> m_offers;
    Offer *m_selection = nullptr;
};

// What the registry lists that the watch needs.
struct Globals {
    wl_registry *registry = nullptr;
    wl_seat *seat = nullptr;
    ext_data_control_manager_v1 *extManager = nullptr;
    zwlr_data_control_manager_v1 *wlrManager = nullptr;
};

void addGlobal(void *data, wl_registry *registry, std::uint32_t name, const char *interface, std::uint32_t)
{
    auto *globals = static_cast<Globals *>(data);
    // Version 1 of each is all the watch needs, and every compositor that
    // lists one offers it.
    const auto bind = [&](const wl_interface *wanted) {
        return std::strcmp(interface, wanted->name) == 0 ? wl_registry_bind(registry, name, wanted, 1) : nullptr;
    };
    if (globals->seat == nullptr) {
        globals->seat = static_cast<wl_seat *>(bind(&wl_seat_interface));
    }
    if (globals->extManager == nullptr) {
        globals->extManager = static_cast<ext_data_control_manager_v1 *>(bind(&ext_data_control_manager_v1_interface));
    }
    if (globals->wlrManager == nullptr) {
        globals->wlrManager =
            static_cast<zwlr_data_control_manager_v1 *>(bind(&zwlr_data_control_manager_v1_interface));
    }
}

void removeGlobal(void *, wl_registry *, std::uint32_t)
{
}

constexpr wl_registry_listener registryListener{addGlobal, removeGlobal};

} // namespace

DataControlSelection::DataControlSelection(const QByteArray &displayName)
{
    if (displayName.isEmpty()) {
        m_failureReason = QStringLiteral("WAYLAND_DISPLAY is not set");
        return;
    }
    m_display = wl_display_connect(displayName.constData());
    if (m_display == nullptr) {
        m_failureReason = QStringLiteral("cannot connect to the Wayland display \u201c%1\u201d")
                              .arg(QString::fromLocal8Bit(displayName));
        return;
    }
    Globals globals;
    globals.registry = wl_display_get_registry(m_display);
    wl_registry_add_listener(globals.registry, &registryListener, &globals);
    if (wl_display_roundtrip(m_display) < 0) {
        noticeBrokenConnection();
        return;
    }
    if (globals.seat != nullptr && globals.extManager != nullptr) {
        m_protocol = ext_data_control_manager_v1_interface.name;
        m_device =
            std::make_unique<DeviceOf<ExtDataControl>>(*this, std::exchange(globals.extManager, nullptr), globals.seat);
    } else if (globals.seat != nullptr && globals.wlrManager != nullptr) {
        m_protocol = zwlr_data_control_manager_v1_interface.name;
        m_device =
            std::make_unique<DeviceOf<WlrDataControl>>(*this, std::exchange(globals.wlrManager, nullptr), globals.seat);
    }
    if (globals.extManager != nullptr) {
        ext_data_control_manager_v1_destroy(globals.extManager);
    }
    if (globals.wlrManager != nullptr) {
        zwlr_data_control_manager_v1_destroy(globals.wlrManager);
    }
    wl_registry_destroy(globals.registry);
    if (!m_device) {
        m_failureReason = globals.seat == nullptr ? QStringLiteral("the compositor lists no seat")
                                                  : QStringLiteral("the compositor offers no data control");
        if (globals.seat != nullptr) {
            wl_seat_destroy(globals.seat);
        }
        wl_display_disconnect(std::exchange(m_display, nullptr));
        return;
    }
    // The seat serves only to name the device; the device lives on without it.
    wl_seat_destroy(globals.seat);
    // The compositor announces the selection of the moment first.
    if (wl_display_roundtrip(m_display) < 0) {
        noticeBrokenConnection();
        return;
    }
    m_started = true;
    m_readable = std::make_unique<QSocketNotifier>(wl_display_get_fd(m_display), QSocketNotifier::Read);
    QObject::connect(m_readable.get(), &QSocketNotifier::activated, m_readable.get(), [this] { readEvents(); });
}

DataControlSelection::~DataControlSelection()
{
    m_readable.reset();
    m_device.reset();
    if (m_display != nullptr) {
        wl_display_disconnect(m_display);
    }
}

bool DataControlSelection::isWatching() const
{
    return m_device != nullptr && m_display != nullptr;
}

std::int64_t DataControlSelection::changeCount()
{
    readEvents();
    return m_changes;
}

bool DataControlSelection::hasText()
{
    readEvents();
    return isWatching() && m_hasText;
}

void DataControlSelection::selectionChanged(bool offersText)
{
    m_hasText = offersText;
    if (m_started) {
        ++m_changes;
    }
}

void DataControlSelection::deviceFinished()
{
    m_device.reset();
    m_hasText = false;
    m_failureReason = QStringLiteral("the compositor ended the data control");
}

void DataControlSelection::readEvents()
{
    if (m_display == nullptr) {
        return;
    }
    // Events another read left queued are handled before the socket is read.
    while (wl_display_prepare_read(m_display) != 0) {
        if (wl_display_dispatch_pending(m_display) < 0) {
            noticeBrokenConnection();
            return;
        }
    }
    wl_display_flush(m_display);
    pollfd readable{wl_display_get_fd(m_display), POLLIN, 0};
    if (::poll(&readable, 1, 0) > 0) {
        if (wl_display_read_events(m_display) < 0) {
            noticeBrokenConnection();
            return;
        }
    } else {
        wl_display_cancel_read(m_display);
    }
    // Forgetting an offer is a request of its own.
    if (wl_display_dispatch_pending(m_display) < 0 || wl_display_flush(m_display) < 0) {
        noticeBrokenConnection();
    }
}

void DataControlSelection::noticeBrokenConnection()
{
    // Nothing is sent over a broken connection, so the proxies go with it.
    m_readable.reset();
    m_device.reset();
    m_hasText = false;
    m_failureReason = QStringLiteral("the connection to the Wayland display broke");
    wl_display_disconnect(std::exchange(m_display, nullptr));
}

} // namespace quillfern::platform::wayland
