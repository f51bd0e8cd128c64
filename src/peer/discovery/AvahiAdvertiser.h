#pragma once

#include "peer/ServiceAdvertiser.h"

#include <memory>

namespace quillfern::peer {

class AvahiRegistration;
class AvahiThread;

// Advertises this desktop through avahi-daemon. The daemon is talked to on a
// thread of its own, so a slow or missing daemon never holds up the GUI.
class AvahiAdvertiser final : public ServiceAdvertiser {
    Q_OBJECT

public:
    explicit AvahiAdvertiser(QObject *parent = nullptr);
    ~AvahiAdvertiser() override;

    // The name is cut to the 63 bytes DNS-SD allows, and replaced by
    // "name #2" and so on while another service holds it. Without
    // avahi-daemon, failed() is emitted and the service is registered as
    // soon as the daemon starts; without even a system bus, at the next
    // start().
    void start(const QString &instanceName, quint16 port, const std::optional<QString> &hardwareAddress) override;
    void stop() override;

private:
    // From any thread.
    void reportFailure(const QString &description);

    std::unique_ptr<AvahiThread> m_thread;
    // Lives on m_thread, which must stop before it is destroyed.
    std::unique_ptr<AvahiRegistration> m_registration;
};

} // namespace quillfern::peer
