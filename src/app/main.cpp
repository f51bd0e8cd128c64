#include "app/MacApp.h"

#include <QApplication>
#include <QDir>
#include <QStandardPaths>

#include <cstdio>

namespace {

// QUILLFERN_PORT overrides the port phones connect to; anything that is not a
// port number leaves the default.
quint16 preferredPort()
{
    bool valid = false;
    const uint port = qEnvironmentVariable("QUILLFERN_PORT").toUInt(&valid);
    return valid && port > 0 && port <= 65535 ? static_cast<quint16>(port) : quint16{47913};
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("quillfern"));
    QApplication::setApplicationDisplayName(QStringLiteral("Quillfern"));
    QApplication::setApplicationVersion(QStringLiteral(QUILLFERN_VERSION));
    QApplication::setQuitOnLastWindowClosed(false);

    const QString dataDirectory = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    quillfern::app::MacApp app({dataDirectory + QStringLiteral("/identity.pem"), preferredPort(),
                                qEnvironmentVariable("XDG_CURRENT_DESKTOP")});
    QString error;
    if (!QDir().mkpath(dataDirectory) || !app.start(&error)) {
        std::fprintf(stderr, "quillfern: %s\n", qPrintable(error.isEmpty() ? QStringLiteral("cannot create %1").arg(dataDirectory) : error));
        return 1;
    }
    if (!app.canInjectInput()) {
        std::fprintf(stderr, "quillfern: this display cannot take synthesized input (no XTEST); phones can connect, "
                             "but nothing they send will reach the desktop\n");
    }
    std::fprintf(stderr, "quillfern: listening on port %u; certificate fingerprint %s\n", app.link().port(),
                 qPrintable(app.link().certificateFingerprint()));
    return QApplication::exec();
}
