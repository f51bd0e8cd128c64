#include "app/AppDelegate.h"

#include "ui/UpdateRequiredAlert.h"
#include "version/VersionCheckService.h"

#include <QCoreApplication>

#include <cstdio>

namespace quillfern::app {

AppDelegate::AppDelegate(Launch launch, version::FirestoreDocumentSource &documents,
                         const platform::InputBackend &input, const ui::DesktopNotifier &notifier,
                         const l10n::MacLocalizationManager &texts)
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
    askForInputPermission();
    checkMacVersion();
}

void AppDelegate::askForInputPermission()
{
    if (m_input.canInjectInput()) {
        return;
    }
    const QString key = m_input.refusalTextKey();
    const QString title = m_texts.localizedString(key + QStringLiteral(".title"));
    const QString body = m_texts.localizedString(key + QStringLiteral(".body"));
    std::fprintf(stderr, "quillfern: %s: %s (%s)\n", qPrintable(title), qPrintable(body),
                 qPrintable(m_input.failureReason()));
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
