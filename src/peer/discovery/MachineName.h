#pragma once

#include <QByteArrayView>
#include <QString>

namespace quillfern::peer {

// The name the phone shows for this desktop: the pretty hostname the user
// chose (as hostnamectl shows it), else the hostname, else "Mac", the name
// the phone expects from a host that reports none. Reads one small file, so
// it is cheap enough for the GUI thread.
QString machineName(const QString &machineInfoPath = QStringLiteral("/etc/machine-info"));

// The same choice over the contents of a machine-info file (environment-file
// syntax, where values may be quoted) and a hostname.
QString machineNameFrom(QByteArrayView machineInfo, const QString &hostName);

} // namespace quillfern::peer
