#pragma once

#include <QMetaType>
#include <QString>

namespace quillfern::peer {

// A phone on the link. The display name is whatever the phone chose, so it
// proves nothing: the address is shown beside it.
struct PeerId {
    Q_GADGET
    Q_PROPERTY(QString displayName MEMBER displayName CONSTANT)
    Q_PROPERTY(QString address MEMBER address CONSTANT)

public:
    // Unique among the connections of this process.
    quint64 id = 0;
    // Control characters removed, at most 63 bytes of UTF-8.
    QString displayName;
    // The peer's network address as text.
    QString address;
    // Set for a phone the user trusts for good: which one, so that
    // forgetting it ends its link.
    QString trustedPhoneId;

    friend bool operator==(const PeerId &, const PeerId &) = default;
};

enum class SessionState {
    notConnected = 0,
    connecting = 1,
    connected = 2,
};

// Why the desktop ends a phone's link; the phone reads it in the close frame.
enum class LinkCloseReason {
    // The user chose Disconnect in the panel.
    disconnectedAtDesktop,
    // The phone sent more input than the desktop can hold while it is typed.
    inputBacklog,
    // The user forgot this trusted phone in the panel.
    forgotten,
};

} // namespace quillfern::peer

Q_DECLARE_METATYPE(quillfern::peer::PeerId)
Q_DECLARE_METATYPE(quillfern::peer::SessionState)
