#include "app/AppDelegate.h"

#include <cstdio>

namespace quillfern::app {

AppDelegate::AppDelegate(const control::InputPermission &permission, const ui::DesktopNotifier &notifier,
                         const l10n::MacLocalizationManager &texts)
    : m_permission(permission)
    , m_notifier(notifier)
    , m_texts(texts)
{
}

void AppDelegate::applicationDidFinishLaunching()
{
    askForInputPermission();
}

void AppDelegate::askForInputPermission()
{
    if (m_permission.canInjectInput()) {
        return;
    }
    const QString title = m_texts.localizedString(QStringLiteral("accessibility.title"));
    const QString body = m_texts.localizedString(QStringLiteral("accessibility.body"));
    if (!m_notifier.notify(title, body)) {
        std::fprintf(stderr, "quillfern: %s: %s\n", qPrintable(title), qPrintable(body));
    }
}

} // namespace quillfern::app
