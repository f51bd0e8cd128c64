#include "ui/InvitationNotifications.h"

#include "l10n/MacLocalizationManager.h"

#include <QDBusMessage>

#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QVariantMap>
#include <algorithm>

namespace quillfern::ui {

namespace {

const QString service = QStringLiteral("org.freedesktop.Notifications");
const QString path = QStringLiteral("/org/freedesktop/Notifications");
const QString interface = QStringLiteral("org.freedesktop.Notifications");

// The action keys; anything else a server reports, such as "default" for
// a click on the bubble itself, does nothing.
const QString declineKey = QStringLiteral("decline");
const QString reviewKey = QStringLiteral("review");

// Critical: the bubble stays until the invitation ends, which closes it,
// rather than fading while the phone still waits.
constexpr uchar criticalUrgency = 2;

} // namespace

InvitationNotifications::InvitationNotifications(const QDBusConnection &bus, const l10n::MacLocalizationManager &texts,
                                                 QObject *parent)
    : QObject(parent)
    , m_bus(bus)
    , m_texts(texts)
{
    // Naming the service lets through only signals of the name's owner: no
    // other program on the bus can act for the user's bubble.
    m_bus.connect(service, path, interface, QStringLiteral("ActionInvoked"), this, SLOT(takeAction(uint, QString)));
    m_bus.connect(service, path, interface, QStringLiteral("ActivationToken"), this,
                  SLOT(keepActivationToken(uint, QString)));
    m_bus.connect(service, path, interface, QStringLiteral("NotificationClosed"), this, SLOT(forget(uint)));
}

InvitationNotifications::~InvitationNotifications()
{
    for (const auto &[peerId, shown] : m_shown) {
        if (shown.notification) {
            close(*shown.notification);
        }
    }
}

void InvitationNotifications::raise(const peer::PeerId &peer)
{
    if (!m_bus.isConnected()) {
        return;
    }
    QDBusMessage notify = QDBusMessage::createMethodCall(service, path, interface, QStringLiteral("Notify"));
    const QStringList actions{declineKey, m_texts.localizedString(QStringLiteral("notification.invitation.decline")),
                              reviewKey, m_texts.localizedString(QStringLiteral("notification.invitation.review"))};
    const QVariantMap hints{
        {QStringLiteral("urgency"), QVariant::fromValue(criticalUrgency)},
        {QStringLiteral("desktop-entry"), QStringLiteral("quillfern")},
    };
    // The summary is plain text to every notification server; the body may be read
    // as markup, and the name is the phone's choice.
    notify << QStringLiteral("Quillfern") << uint{0} << QStringLiteral("quillfern")
           << m_texts.localizedString(QStringLiteral("invitation.question"), peer.displayName)
           << m_texts.localizedString(QStringLiteral("invitation.detail"), peer.address).toHtmlEscaped() << actions
           << hints << int{0};
    const quint64 peerId = peer.id;
    m_shown[peerId] = {};
    // Not waited for: a hung server must hold up neither the prompt nor the
    // link.
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(notify), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, peerId](QDBusPendingCallWatcher *call) {
        call->deleteLater();
        const QDBusPendingReply<uint> reply = *call;
        const auto found = m_shown.find(peerId);
        if (reply.isError() || found == m_shown.end()) {
            if (!reply.isError()) {
                // The invitation ended while the server was still answering.
                close(reply.value());
            }
            if (found != m_shown.end()) {
                m_shown.erase(found);
            }
            return;
        }
        found->second.notification = reply.value();
    });
}

void InvitationNotifications::withdraw(quint64 peerId)
{
    const auto found = m_shown.find(peerId);
    if (found == m_shown.end()) {
        return;
    }
    if (found->second.notification) {
        close(*found->second.notification);
    }
    m_shown.erase(found);
}

void InvitationNotifications::takeAction(uint notification, const QString &key)
{
    const auto found = find(notification);
    if (found == m_shown.end()) {
        return;
    }
    const quint64 peerId = found->first;
    if (key == declineKey) {
        emit declineChosen(peerId);
    } else if (key == reviewKey) {
        emit reviewChosen(peerId, found->second.activationToken);
    }
}

void InvitationNotifications::keepActivationToken(uint notification, const QString &token)
{
    if (const auto found = find(notification); found != m_shown.end()) {
        found->second.activationToken = token;
    }
}

void InvitationNotifications::forget(uint notification)
{
    // Dismissed by the user or expired: the prompt stays, and so does the
    // invitation; only its bubble is gone.
    if (const auto found = find(notification); found != m_shown.end()) {
        found->second.notification.reset();
    }
}

void InvitationNotifications::close(uint notification)
{
    QDBusMessage call = QDBusMessage::createMethodCall(service, path, interface, QStringLiteral("CloseNotification"));
    call << notification;
    m_bus.send(call);
}

std::map<quint64, InvitationNotifications::Shown>::iterator InvitationNotifications::find(uint notification)
{
    return std::find_if(m_shown.begin(), m_shown.end(),
                        [notification](const auto &entry) { return entry.second.notification == notification; });
}

} // namespace quillfern::ui
