#include "peer/discovery/AvahiAdvertiser.h"

#include "peer/discovery/AvahiRegistration.h"
#include "peer/discovery/AvahiThread.h"
#include "peer/discovery/InstanceName.h"
#include "peer/discovery/ServiceType.h"

#include <QMetaObject>

namespace quillfern::peer {

AvahiAdvertiser::AvahiAdvertiser(QObject *parent)
    : ServiceAdvertiser(parent)
{
}

AvahiAdvertiser::~AvahiAdvertiser()
{
    // After this no callback runs any more, so the registration can go, and
    // no failure is reported to this object any more.
    if (m_thread) {
        m_thread->stop();
    }
}

void AvahiAdvertiser::start(const QString &instanceName, quint16 port, const std::optional<QString> &hardwareAddress)
{
    // The thread starts with the first advertisement, so that an advertiser
    // that is never started costs nothing.
    if (!m_thread) {
        QString error;
        m_thread = AvahiThread::start(&error);
        if (!m_thread) {
            reportFailure(error);
            return;
        }
        m_registration =
            std::make_unique<AvahiRegistration>(m_thread->poll(), QByteArray(dnsSdServiceType),
                                                [this](const QString &description) { reportFailure(description); });
    }
    AvahiRegistration::Service service;
    service.instanceName = fitInstanceName(instanceName).toUtf8();
    service.port = port;
    if (hardwareAddress) {
        service.txt.append("mac=" + hardwareAddress->toUtf8());
    }
    m_thread->post([registration = m_registration.get(), service = std::move(service)]() mutable {
        registration->publish(std::move(service));
    });
}

void AvahiAdvertiser::stop()
{
    if (m_thread) {
        m_thread->post([registration = m_registration.get()] { registration->withdraw(); });
    }
}

void AvahiAdvertiser::reportFailure(const QString &description)
{
    // Queued even on the GUI thread, so that failed() never fires from inside
    // start(). Qt discards the call if this object is destroyed before it is
    // delivered, and the destructor stops the thread that could post more.
    QMetaObject::invokeMethod(this, [this, description] { emit failed(description); }, Qt::QueuedConnection);
}

} // namespace quillfern::peer
