#include "platform/linux/links/DesktopLinkOpener.h"

#include <QDesktopServices>
#include <QLoggingCategory>

namespace quillfern::platform::links {

namespace {

Q_LOGGING_CATEGORY(linksLog, "quillfern.links")

} // namespace

bool DesktopLinkOpener::openLink(const QUrl &address)
{
    // Qt hands the browser the address in its encoded form, so nothing a
    // phone sent reaches a command line as more than one plain argument.
    if (QDesktopServices::openUrl(address)) {
        return true;
    }
    // The address is the phone's, so only its host is logged.
    qCWarning(linksLog, "no browser opened a page of %s", qUtf8Printable(address.host()));
    return false;
}

} // namespace quillfern::platform::links
