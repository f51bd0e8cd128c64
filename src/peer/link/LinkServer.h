#pragma once

#include "peer/InvitationPrompt.h"
#include "peer/PeerId.h"
#include "peer/PeerLink.h"
#include "peer/PhoneAdmission.h"
#include "peer/link/DeliveryCredit.h"
#include "peer/link/LinkServerConfig.h"
#include "protocol/InputEvent.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QThread>

#include <memory>

namespace quillfern::peer {

class LinkEngine;

// The phones' way in: a TLS WebSocket server, with an HTTPS fallback for
// browsers that refuse the WebSocket, that lets a phone in only once the
// user has accepted it, now or earlier (a pairing code, a credential), and
// turns its messages into input events. Lives
// on the GUI thread and runs the network on a thread of its own; every
// signal arrives on the GUI thread, in the order things happened.
class LinkServer : public PeerLink {
    Q_OBJECT

public:
    // `admission` and `prompt` must outlive the server.
    LinkServer(LinkServerConfig config, PhoneAdmission &admission, InvitationPrompt &prompt, QObject *parent = nullptr);
    // Closes every connection, withdraws open prompts and stops the thread.
    ~LinkServer() override;

    // Loads or makes the identity and starts listening. False with `error`
    // set when the identity cannot be read or made or no port can be bound.
    // Called once.
    bool start(QString *error);

    // The port listened on; 0 before start().
    quint16 port() const override { return m_port; }
    // What a phone pins: SHA-256 of the DER certificate, upper-case hex pairs
    // joined by ':'. Empty before start().
    QString certificateFingerprint() const { return m_fingerprint; }

    // Sends one text message to every connected phone. Any thread; dropped
    // when no phone is connected.
    void send(const QByteArray &message) override;
    void sendTo(quint64 peerId, const QByteArray &message) override;
    // GUI thread. Returns once the link thread has closed the link: from
    // then on nothing the phone sent is carried out, not even what is still
    // on its way here.
    void closeLink(quint64 peerId, LinkCloseReason reason) override;

private:
    void openInvitation(const PeerId &peer, const PresentedSecrets &secrets);
    void answerPrompt(const PeerId &peer, PromptAnswer answer);
    void answerInvitation(quint64 peerId, const Admission &admission);
    // Whether the link thread still holds the invitation, which then waits
    // for its answer however long judging or remembering the phone takes.
    bool holdInvitation(quint64 peerId);
    void resumeInvitation(quint64 peerId);
    void withdrawInvitation(quint64 peerId);
    void deliverEvent(quint64 peerId, const protocol::InputEvent &event, const std::shared_ptr<DeliveryCredit> &credit);
    void noteStateChange(const PeerId &peer, SessionState state);

    const LinkServerConfig m_config;
    PhoneAdmission &m_admission;
    InvitationPrompt &m_prompt;
    QThread m_thread;
    // Lives on m_thread, which holds all that the link knows: this side
    // asks it rather than keep copies that could drift. The link thread
    // never waits for this one, so the calls that wait for it cannot
    // deadlock.
    LinkEngine *m_engine = nullptr;
    quint16 m_port = 0;
    QString m_fingerprint;
};

} // namespace quillfern::peer
