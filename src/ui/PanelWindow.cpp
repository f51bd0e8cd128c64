#include "ui/PanelWindow.h"

#include "ui/AutostartSwitch.h"
#include "ui/InputPermissionProbe.h"
#include "ui/LocalizedTexts.h"
#include "ui/PanelActions.h"
#include "ui/PanelPlacement.h"
#include "ui/QrCodeItem.h"

#include "peer/trust/PairingCode.h"
#include "peer/trust/TrustedPhones.h"

#include <QCursor>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QQmlComponent>
#include <QQmlError>
#include <QQuickItem>
#include <QQuickWidget>
#include <QScreen>
#include <QVBoxLayout>

namespace quillfern::ui {

namespace {

Q_LOGGING_CATEGORY(panelLog, "quillfern.panel")

// The click on the tray icon that closes the panel as an outside click also
// reaches the icon; within this time it is the same click.
constexpr qint64 reopenGuardMilliseconds = 300;

} // namespace

PanelWindow::PanelWindow(const Content &content, QWidget *parent)
    : QWidget(parent, Qt::Popup | Qt::FramelessWindowHint)
    , m_view(new QQuickWidget(this))
    , m_remoteAddress(content.remoteAddress)
    , m_pairingCode(*content.pairingCode)
{
    setWindowTitle(QStringLiteral("Quillfern panel"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The window follows the content's height as the card comes and goes.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    layout->addWidget(m_view);

    m_view->setResizeMode(QQuickWidget::SizeViewToRootObject);
    QrCodeItem::registerType();
    const QUrl source(QStringLiteral("qrc:/quillfern/ui/ContentView.qml"));
    auto *component = new QQmlComponent(m_view->engine(), source, m_view);
    // Created with its inputs in place, so that no binding ever sees them
    // missing.
    QObject *root = component->createWithInitialProperties({
        {QStringLiteral("listener"), QVariant::fromValue(content.listener)},
        {QStringLiteral("texts"), QVariant::fromValue<QObject *>(content.texts)},
        {QStringLiteral("permission"), QVariant::fromValue<QObject *>(content.permission)},
        {QStringLiteral("actions"), QVariant::fromValue<QObject *>(content.actions)},
        {QStringLiteral("version"), content.version},
        {QStringLiteral("permissionState"), content.permission->read()},
        {QStringLiteral("remoteAddress"), remoteAddress()},
        {QStringLiteral("certificateFingerprint"), content.certificateFingerprint},
        {QStringLiteral("pairingCode"), QVariant::fromValue<QObject *>(content.pairingCode)},
        {QStringLiteral("trustedPhones"), QVariant::fromValue<QObject *>(content.trustedPhones)},
        {QStringLiteral("autostart"), QVariant::fromValue<QObject *>(content.autostart)},
    });
    if (!root) {
        // Only a broken installation gets here (a QML module missing): the
        // link works on, the panel stays empty, and the reason is printed.
        for (const QQmlError &error : component->errors()) {
            qCWarning(panelLog, "the panel cannot be shown: %s", qPrintable(error.toString()));
        }
        return;
    }
    m_view->setContent(source, component, root);
}

PanelWindow::~PanelWindow()
{
    // Closed for good: what it showed must stop letting phones in.
    m_pairingCode.hide();
}

void PanelWindow::toggleAt(const QRect &icon)
{
    if (isVisible()) {
        hide();
        return;
    }
    if (m_sinceHidden.isValid() && m_sinceHidden.elapsed() < reopenGuardMilliseconds) {
        return;
    }
    showAt(icon);
}

void PanelWindow::showAt(const QRect &icon)
{
    if (QQuickItem *root = content()) {
        root->setProperty("remoteAddress", remoteAddress());
    }
    adjustSize();
    const QPoint pointer = QCursor::pos();
    const QScreen *screen = QGuiApplication::screenAt(icon.isValid() ? icon.center() : pointer);
    if (!screen) {
        screen = QGuiApplication::primaryScreen();
    }
    move(panelPosition(icon, pointer, size(), screen->availableGeometry()));
    show();
    raise();
    activateWindow();
}

QQuickItem *PanelWindow::content() const
{
    return m_view->rootObject();
}

QImage PanelWindow::render() const
{
    return m_view->grabFramebuffer();
}

QString PanelWindow::remoteAddress() const
{
    return m_remoteAddress ? m_remoteAddress() : QString();
}

void PanelWindow::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    m_pairingCode.show();
    if (QQuickItem *root = content()) {
        root->setProperty("shown", true);
    }
}

void PanelWindow::hideEvent(QHideEvent *event)
{
    if (QQuickItem *root = content()) {
        root->setProperty("shown", false);
    }
    // Whoever saw the code while the panel was open has had their chance;
    // a photo of it taken then opens nothing later.
    m_pairingCode.hide();
    m_sinceHidden.start();
    QWidget::hideEvent(event);
}

} // namespace quillfern::ui
