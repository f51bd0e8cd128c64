#include "app/AppDelegate.h"

#include "app/AppLog.h"

#include "ui/UpdateRequiredAlert.h"
#include "version/VersionCheckService.h"

#include <QCoreApplication>

namespace quillfern::app {

namespace {

// Which way input goes, in one line for whoever reads the log.
QString inputLine(platform::InputBackend &input, bool canInject)
{
    const QString reason = input.permission().failureReason();
    if (input.kind() == platform::InputBackendKind::none) {
        return QStringLiteral("no way to inject input: %1").arg(reason);
    }
    const QString line = QStringLiteral("input goes through %1").arg(input.description());
    return canInject ? line : QStringLiteral("%1, but %2").arg(line, reason);
}

} // namespace

AppDelegate::AppDelegate(Launch launch, version::FirestoreDocumentSource &documents, platform::InputBackend &input,
                         const ui::DesktopNotifier &notifier, const l10n::MacLocalizationManager &texts)
    : m_launch(std::move(launch))
    , m_documents(documents)
    , m_input(input)
    , m_notifier(notifier)
    , m_texts(texts)
{
}

void AppDelegate::applicationDidFinishLaunching()
{
    m_documents.configure(version::loadCloudConfiguration(m_launch.cloudConfigurationPath));
    reportInput();
    checkMacVersion();
}

void AppDelegate::reportInput()
{
    // Read once: a backend that asks the desktop may change its mind at any
    // moment, and the line and the warning must agree.
    const bool canInject = m_input.permission().canInjectInput();
    qCInfo(appLog, "%s", qPrintable(inputLine(m_input, canInject)));
    const QString key = m_input.permission().refusalTextKey();
    // While the desktop asks in its own dialog, or restores what its user
    // allowed before, a second question from here would only be in the way.
    if (canInject || key == QLatin1String(control::refusalTexts::portalAsking)
        || key == QLatin1String(control::refusalTexts::portalAskingAgain)) {
        return;
    }
    const QString title = m_texts.localizedString(key + QStringLiteral(".title"));
    const QString body = m_texts.localizedString(key + QStringLiteral(".body"));
    qCWarning(appLog, "%s: %s", qPrintable(title), qPrintable(body));
    m_notifier.notify(title, body);
}

void AppDelegate::checkMacVersion()
{
    version::VersionCheckService(m_documents)
        .checkMacVersion(m_launch.appVersion, [&texts = m_texts](bool needsUpdate, std::optional<QUrl> store) {
            if (!needsUpdate) {
                return;
            }
            // Queued, so that the alert's own event loop never runs inside
            // the network reply that decided it.
            QMetaObject::invokeMethod(
                qApp, [&texts, store] { ui::showUpdateRequiredAlert(texts, store); }, Qt::QueuedConnection);
        });
}

} // namespace quillfern::app
