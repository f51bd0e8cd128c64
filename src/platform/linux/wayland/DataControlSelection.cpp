#include "platform/linux/wayland/DataControlSelection.h"

#include "platform/linux/clipboard/PlainTextFormat.h"

#include "ext-data-control-v1-client-protocol.h"
#include "wlr-data-control-unstable-v1-client-protocol.h"

#include <wayland-client.h>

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

} // namespace

template <typename Protocol>
std::unique_ptr<DataControlSelection::Device> DataControlSelection::watchWith(wl_seat *seat)
{
    auto *manager = m_connection.bind<typename Protocol::Manager>(*Protocol::managerInterface, 1);
    if (manager == nullptr) {
        return nullptr;
    }
    m_protocol = Protocol::managerInterface->name;
    return std::make_unique<DeviceOf<Protocol>>(*this, manager, seat);
}

DataControlSelection::DataControlSelection(const QByteArray &displayName)
    : m_connection(displayName)
{
    if (!m_connection.isConnected()) {
        m_failureReason = m_connection.failureReason();
        return;
    }
    // Version 1 of each is all the watch needs, and every compositor that
    // lists one offers it.
    auto *seat = m_connection.bind<wl_seat>(wl_seat_interface, 1);
    if (seat == nullptr) {
        stopWatching(QStringLiteral("the compositor lists no seat"));
        return;
    }
    m_device = watchWith<ExtDataControl>(seat);
    if (!m_device) {
        m_device = watchWith<WlrDataControl>(seat);
    }
    // The seat serves only to name the device; the device lives on without it.
    wl_seat_destroy(seat);
    if (!m_device) {
        stopWatching(QStringLiteral("the compositor offers no data control"));
        return;
    }
    // The compositor announces the selection of the moment first.
    if (!m_connection.roundtrip()) {
        stopWatching(m_connection.failureReason());
        return;
    }
    m_started = true;
    m_connection.dispatchWhenReadable([this](bool connected) {
        if (!connected) {
            stopWatching(m_connection.failureReason());
        }
    });
}

DataControlSelection::~DataControlSelection() = default;

bool DataControlSelection::isWatching() const
{
    return m_device != nullptr && m_connection.isConnected();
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
    if (m_connection.isConnected() && !m_connection.dispatch()) {
        stopWatching(m_connection.failureReason());
    }
}

void DataControlSelection::stopWatching(const QString &reason)
{
    m_device.reset();
    m_hasText = false;
    m_failureReason = reason;
    m_connection.close(reason);
}

} // namespace quillfern::platform::wayland
