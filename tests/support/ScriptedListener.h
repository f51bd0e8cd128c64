#pragma once

#include "peer/PeerId.h"

#include <QDateTime>
#include <QObject>
#include <QVariant>

namespace quillfern::ui {

// Publishes what the panel reads of the link, set by the test.
class ScriptedListener : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString macName READ macName CONSTANT)
    Q_PROPERTY(QVariant connectedPeer READ connectedPeer NOTIFY connectedPeerChanged)
    Q_PROPERTY(QVariantList connectedPhones READ connectedPhones NOTIFY connectedPhonesChanged)
    Q_PROPERTY(QString advertiserError READ advertiserError NOTIFY advertiserErrorChanged)

public:
    explicit ScriptedListener(QString macName)
        : m_macName(std::move(macName))
    {
    }

    QString macName() const { return m_macName; }
    QVariant connectedPeer() const { return m_peer; }
    QVariantList connectedPhones() const { return m_phones; }
    QString advertiserError() const { return m_error; }

    // Each phone gets the next id and address, 192.0.2.7 for the first.
    void connectPhone(const QString &displayName, const QDateTime &since = QDateTime::currentDateTime())
    {
        const quint64 id = m_phones.size() + 1;
        const peer::PeerId peer{id, displayName, QStringLiteral("192.0.2.%1").arg(6 + id)};
        m_peer = QVariant::fromValue(peer);
        m_phones.append(QVariantMap{{QStringLiteral("id"), id},
                                    {QStringLiteral("displayName"), peer.displayName},
                                    {QStringLiteral("address"), peer.address},
                                    {QStringLiteral("since"), since}});
        emit connectedPeerChanged();
        emit connectedPhonesChanged();
    }
    void failDiscovery(const QString &error)
    {
        m_error = error;
        emit advertiserErrorChanged();
    }

    Q_INVOKABLE void disconnectPhone(const QVariant &peerId) { disconnected.append(peerId.toULongLong()); }

    QList<quint64> disconnected;

signals:
    void connectedPeerChanged();
    void connectedPhonesChanged();
    void advertiserErrorChanged();

private:
    const QString m_macName;
    QVariant m_peer;
    QVariantList m_phones;
    QString m_error;
};

} // namespace quillfern::ui
