#pragma once

#include "platform/linux/portal/PipeTransfer.h"
#include "platform/linux/portal/RemoteDesktopSession.h"

#include <QByteArray>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>

#include <chrono>

#include <functional>
#include <optional>
#include <utility>

namespace quillfern::platform::portal {

// The remote-desktop session's own hand on the clipboard that the desktop
// shares with it (org.freedesktop.portal.Clipboard): it reads what the
// clipboard holds, and puts contents of its own there, which it then hands
// to every program that pastes them, until another program copies.
class SharedSelection : public QObject {
    Q_OBJECT

public:
    // What a clipboard holds: the bytes of each type, in the order offered.
    using Contents = QList<std::pair<QString, QByteArray>>;

    // The most one type may hold to be read: the clipboard of a user who
    // copied a large image is still read whole.
    static constexpr qsizetype maxBytesPerType = 64 * 1024 * 1024;

    // `session` must outlive this one.
    SharedSelection(QDBusConnection bus, const RemoteDesktopSession &session);
    ~SharedSelection() override;

    SharedSelection(const SharedSelection &) = delete;
    SharedSelection &operator=(const SharedSelection &) = delete;

    // Reads what another program holds on the clipboard as `mimeType`;
    // `done` gets nullopt when it could not be read whole. One read at a
    // time: the desktop refuses a second while one is going on.
    void read(const QString &mimeType, std::function<void(std::optional<QByteArray>)> done);
    // Makes `contents` the clipboard's, or empties the clipboard for no
    // contents; `done` says whether the desktop took them, once the desktop
    // has made this session the clipboard's owner. The portal answers the
    // call before it has passed it on, and input sent after the answer may
    // overtake it; the owner change it announces comes from the compositor.
    void offer(Contents contents, std::function<void(bool)> done);

    // How long an owner change is waited for before the offer is taken as
    // made all the same.
    static constexpr std::chrono::milliseconds ownerChangeTimeout{1000};
    // Drops what was offered and every transfer under way, as when the
    // session is gone.
    void forget();

signals:
    // A program that pasted was handed what this session offered, whole.
    void handedOver();

private slots:
    void handleTransfer(const QDBusMessage &message);
    void handleOwnerChanged(const QDBusMessage &message);

private:
    void write(std::uint32_t serial, QByteArray data);
    void writeDone(std::uint32_t serial, bool success);
    QDBusMessage call(const QString &method, QVariantList arguments) const;

    QDBusConnection m_bus;
    const RemoteDesktopSession &m_session;
    Contents m_offered;
    // An offer is made once the portal answered and the compositor
    // announced this session as the owner of what it offered, in either
    // order.
    struct PendingOffer {
        QStringList types;
        std::function<void(bool)> done;
        bool answered = false;
        bool announced = false;
    };
    std::optional<PendingOffer> m_pending;
    QTimer m_ownerChangeTimer;
    void finishOffer();
    // Whatever was asked before forget() is answered to nobody.
    unsigned m_generation = 0;
};

} // namespace quillfern::platform::portal
