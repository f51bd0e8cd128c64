#include "app/AppLog.h"
#include "app/CommandLine.h"
#include "app/MacApp.h"
#include "app/SingleInstance.h"
#include "l10n/MacLocalizationManager.h"
#include "platform/linux/autostart/AutostartEntry.h"
#include "platform/linux/portal/RemoteDesktopPortalVersion.h"
#include "platform/linux/session/DisplayServerProbes.h"
#include "platform/linux/session/QuitOnSignals.h"
#include "platform/linux/session/SessionFacts.h"
#include "platform/linux/xkb/XkbRuleNames.h"
#include "version/CloudConfiguration.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDir>
#include <QProcessEnvironment>
#include <QQuickWindow>
#include <QStandardPaths>
#include <QTimer>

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

// QUILLFERN_CLOUD_CONFIGURATION names a file that replaces the bundled cloud
// configuration, for a deployment with a project of its own.
QString cloudConfigurationPath()
{
    const QString path = qEnvironmentVariable("QUILLFERN_CLOUD_CONFIGURATION");
    return path.isEmpty() ? QString(quillfern::version::bundledCloudConfigurationPath) : path;
}

void say(const QString &text)
{
    qCInfo(quillfern::app::appLog, "%s", qPrintable(text));
}

void complain(const QString &text)
{
    qCWarning(quillfern::app::appLog, "%s", qPrintable(text));
}

} // namespace

int main(int argc, char *argv[])
{
    using quillfern::app::CommandLine;

    // Help and version must work without a display, so they are answered
    // before the toolkit connects to one.
    QStringList arguments;
    for (int i = 0; i < argc; ++i) {
        arguments << QString::fromLocal8Bit(argv[i]);
    }
    switch (CommandLine::request(arguments)) {
    case CommandLine::Request::printHelp:
        std::fputs(qPrintable(CommandLine::helpText()), stdout);
        return 0;
    case CommandLine::Request::printVersion:
        std::printf("quillfern %s\n", QUILLFERN_VERSION);
        return 0;
    case CommandLine::Request::run:
        break;
    }

    // Without a display server the toolkit aborts with a message about its
    // plugins and a core dump; the user needs to hear what is missing.
    const QString missingDesktop = quillfern::platform::missingDesktop(
        quillfern::platform::readDisplaySettings(QProcessEnvironment::systemEnvironment(), arguments),
        quillfern::platform::systemDisplayServerProbes());
    if (!missingDesktop.isEmpty()) {
        complain(missingDesktop);
        return 1;
    }

    // The launcher's leave to take the focus, for the running instance if
    // there is one; taken before the toolkit may use it up.
    const QString activationToken = qEnvironmentVariable("XDG_ACTIVATION_TOKEN");

    // The panel is small and mostly text: drawing it in software keeps the
    // GPU and its driver out of a program that sits in the tray all day.
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("quillfern"));
    QApplication::setApplicationDisplayName(QStringLiteral("Quillfern"));
    QApplication::setApplicationVersion(QStringLiteral(QUILLFERN_VERSION));
    QApplication::setDesktopFileName(QStringLiteral("quillfern"));
    QApplication::setQuitOnLastWindowClosed(false);

    const QString unknown = CommandLine::unknownArgument(QApplication::arguments());
    if (!unknown.isEmpty()) {
        complain(QStringLiteral("unknown argument \u201c%1\u201d; see quillfern --help").arg(unknown));
        return 2;
    }

    const auto &texts = quillfern::l10n::MacLocalizationManager::shared();
    quillfern::app::SingleInstance instance(QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation));
    if (!instance.claim(activationToken)) {
        say(texts.localizedString(QStringLiteral("instance.running")));
        return 0;
    }

    auto sessionFacts =
        quillfern::platform::readSessionFacts(QProcessEnvironment::systemEnvironment(), QStringLiteral("/dev/uinput"),
                                              QString::fromLatin1(quillfern::platform::xkb::systemKeyboardFile));
    if (quillfern::platform::needsWaylandInput(sessionFacts)) {
        sessionFacts.remoteDesktopPortalVersion =
            quillfern::platform::portal::readRemoteDesktopPortalVersion(QDBusConnection::sessionBus());
    }
    const QString dataDirectory = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    // The user's own settings, which XDG keeps apart from the data the
    // program makes for itself.
    const QString configDirectory = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
    quillfern::app::MacApp app(
        {dataDirectory + QStringLiteral("/identity.pem"), dataDirectory + QStringLiteral("/trusted-phones.json"),
         configDirectory + QStringLiteral("/shortcut-tiles.json"), preferredPort(),
         qEnvironmentVariable("XDG_CURRENT_DESKTOP"), QApplication::applicationVersion(), cloudConfigurationPath(),
         sessionFacts, quillfern::platform::AutostartEntry::userFolder(), QApplication::applicationFilePath()});
    QString error;
    if (!QDir().mkpath(dataDirectory) || !app.start(&error)) {
        complain(error.isEmpty() ? QStringLiteral("cannot create %1").arg(dataDirectory) : error);
        return 1;
    }
    QObject::connect(&app.scene().actions(), &quillfern::ui::PanelActions::quitRequested, &application,
                     &QApplication::quit);
    QObject::connect(&instance, &quillfern::app::SingleInstance::activationRequested, &application,
                     [&app](const QString &token) { app.scene().openPanel(token); });
    QObject::connect(&app.scene().tray(), &quillfern::ui::StatusTray::iconAppeared, &application,
                     [&texts] { say(texts.localizedString(QStringLiteral("tray.appeared"))); });
    if (!app.scene().show()) {
        say(texts.localizedString(QStringLiteral("tray.unavailable")));
    }
    say(QStringLiteral("listening on port %1; certificate fingerprint %2")
            .arg(app.link().port())
            .arg(app.link().certificateFingerprint()));
    QTimer::singleShot(0, &application, [&app] { app.appDelegate().applicationDidFinishLaunching(); });
    const quillfern::platform::QuitOnSignals quitOnSignals;
    return QApplication::exec();
}
