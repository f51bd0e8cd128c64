#include "platform/linux/session/SessionFacts.h"

#include "platform/linux/portal/RestoreTokenFile.h"

#include <QFile>

#include <unistd.h>

namespace quillfern::platform {

SessionFacts readSessionFacts(const QProcessEnvironment &environment, const QString &uinputPath,
                              const QString &keyboardFile)
{
    const QByteArray path = QFile::encodeName(uinputPath);
    return {
        environment.value(QStringLiteral("XDG_SESSION_TYPE")).toLower(),
        environment.value(QStringLiteral("WAYLAND_DISPLAY")).toLocal8Bit(),
        environment.value(QStringLiteral("DISPLAY")).toLocal8Bit(),
        uinputPath,
        ::access(path.constData(), W_OK) == 0,
        0,
        xkb::readRuleNames(environment, keyboardFile),
        portal::restoreTokenPath(environment),
    };
}

bool needsWaylandInput(const SessionFacts &facts)
{
    const bool wayland = facts.sessionType == QLatin1String("wayland")
                         || (!facts.waylandDisplay.isEmpty() && facts.sessionType != QLatin1String("x11"));
    return wayland || facts.x11Display.isEmpty();
}

} // namespace quillfern::platform
