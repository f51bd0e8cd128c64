#pragma once

#include "peer/PeerId.h"
#include "protocol/InputEvent.h"

#include <QByteArray>
#include <QObject>

namespace quillfern::peer {

// The link to the phones as the rest of the program sees it: approved peers
// coming and going, their decoded events, and one way to answer them all.
class PeerLink : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    // The port the session really listens on, which discovery announces.
    virtual quint16 port() const = 0;

    // Sends one message to every connected peer; dropped when there is none.
    // Callable from any thread.
    virtual void send(const QByteArray &message) = 0;
    // Sends one message to that peer alone; dropped when it is not
    // connected. Callable from any thread.
    virtual void sendTo(quint64 peerId, const QByteArray &message) = 0;

    // Ends one phone's link; nothing more it sent is delivered, and its state
    // goes to notConnected as for any other end. GUI thread only; ignored
    // for a phone that is gone.
    virtual void closeLink(quint64 peerId, LinkCloseReason reason) = 0;

signals:
    // Delivered on the GUI thread, in the order things happened on the link.
    void sessionStateChanged(const quillfern::peer::PeerId &peer, quillfern::peer::SessionState state);
    void eventReceived(const quillfern::protocol::InputEvent &event, quint64 peerId);
};

} // namespace quillfern::peer
