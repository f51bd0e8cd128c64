#pragma once

#include <QByteArrayView>
#include <QHostAddress>
#include <QList>
#include <QString>

namespace quillfern::peer {

// What a request may call this machine in its Host field. A page from any
// site can point its own name at this machine's address and have a browser
// send requests here (DNS rebinding); the Host of those requests is that
// site's name, never one of these.
struct LocalNames {
    QList<QHostAddress> addresses;
    QString hostName;
};

// Every address of every interface and the host name, as they are now.
LocalNames currentLocalNames();

// True when `host`, the value of a Host field, names this machine: one of
// its addresses (IPv6 in brackets, any zone ignored, an IPv4-mapped one as
// its IPv4 address), its host name, the first label of that name under
// .local (the name DNS-SD announces) or localhost. Names match in any letter
// case and with the closing dot of a fully qualified name; a port, if any,
// is not looked at.
bool namesThisMachine(QByteArrayView host, const LocalNames &names);

} // namespace quillfern::peer
