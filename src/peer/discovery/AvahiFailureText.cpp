/*
 * Turns an Avahi error code into a sentence for the user, taking the detail from avahi_strerror()
 * unless the daemon is simply absent.
 */
#include "peer/discovery/AvahiFailureText.h"

#include <avahi-common/error.h>

namespace quillfern::peer {

QString avahiFailureText(int avahiError)
{
    if (avahiError == AVAHI_ERR_NO_DAEMON) {
        return QStringLiteral("The network discovery service (avahi-daemon) is not running");
    }
    return QStringLiteral("The network discovery service (avahi-daemon) reported an error: %1")
        .arg(QString::fromUtf8(avahi_strerror(avahiError)));
}

} // namespace quillfern::peer
