#pragma once

#include "peer/PeerId.h"

#include <QObject>
#include <QVariant>

namespace quillfern::ui {

// Publishes what the panel reads of the link, set by the test.
class ScriptedListener : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString macName READ macName CONSTANT)
    Q_PROPERTY(QVariant connectedPeer READ connectedPeer NOTIFY connectedPeerChanged)
    Q_PROPERTY(QString advertiserError READ advertiserError NOTIFY advertiserErrorChanged)

public:
    explicit ScriptedListener(QString macName)
        : m_macName(std::move(macName))
    {
    }

    QString macName() const { return m_macName; }
    QVariant connectedPeer() const { return m_peer; }
    QString advertiserError() const { return m_error; }

    void connectPhone(const QString &displayName)
    {
        m_peer = QVariant::fromValue(peer::PeerId{1, displayName, QStringLiteral("192.0.2.7")});
        emit connectedPeerChanged();
    }
    void failDiscovery(const QString &error)
    {
        m_error = error;
        emit advertiserErrorChanged();
    }

signals:
    void connectedPeerChanged();
    void advertiserErrorChanged();

private:
    const QString m_macName;
    QVariant m_peer;
    QString m_error;
};

} // namespace quillfern::ui
