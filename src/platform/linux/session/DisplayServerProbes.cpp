#include "platform/linux/session/DisplayServerProbes.h"

#include <QFileInfo>

#include <xcb/xcb.h>

namespace quillfern::platform {

namespace {

bool x11ServerAnswers(const QString &display)
{
    const QByteArray name = display.toLocal8Bit();
    xcb_connection_t *connection = xcb_connect(name.constData(), nullptr);
    // xcb_connect never returns null: a failure is a connection in error,
    // which must be freed all the same.
    const bool answered = xcb_connection_has_error(connection) == 0;
    xcb_disconnect(connection);
    return answered;
}

bool socketExists(const QString &path)
{
    return QFileInfo(path).exists();
}

} // namespace

DisplayServerProbes systemDisplayServerProbes()
{
    return {&x11ServerAnswers, &socketExists};
}

} // namespace quillfern::platform
