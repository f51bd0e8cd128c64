#pragma once

#include <QObject>
#include <QString>

#include <optional>

namespace quillfern::peer {

// Makes this desktop discoverable on the local network.
class ServiceAdvertiser : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    // Publishes the service under `instanceName` on `port`, with a TXT entry
    // mac=<address> when `hardwareAddress` is present and no TXT entries
    // otherwise. Starting again re-registers the service.
    virtual void start(const QString &instanceName, quint16 port, const std::optional<QString> &hardwareAddress) = 0;
    virtual void stop() = 0;

signals:
    // Emitted on the GUI thread when advertising could not start, with a text
    // the user can act on.
    void failed(const QString &description);
};

} // namespace quillfern::peer
