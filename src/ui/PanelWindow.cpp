#include "ui/PanelWindow.h"

#include "ui/AutostartSwitch.h"
#include "ui/InputPermissionProbe.h"
#include "ui/LocalizedTexts.h"
#include "ui/PanelActions.h"
#include "ui/PanelPlacement.h"
#include "ui/QrCodeItem.h"
#include "ui/ShortcutTileEditor.h"
#include "ui/WindowActivation.h"

#include "peer/trust/PairingCode.h"
#include "peer/trust/TrustedPhones.h"

#include <QCursor>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLoggingCategory>
#include <QQmlComponent>
#include <QQmlError>
#include <QQuickItem>
#include <QQuickWidget>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QVBoxLayout>
#include <QtMath>

namespace quillfern::ui {

namespace {

Q_LOGGING_CATEGORY(panelLog, "quillfern.panel")

// The click on the tray icon that closes the panel as an outside click also
// reaches the icon; within this time it is the same click.
constexpr qint64 reopenGuardMilliseconds = 300;

// A Wayland client cannot place its windows, nor open a popup without a
// window of its own to hang it from: there the panel is a small utility
// window that the desktop places, and that closes when it loses the focus
// as the popup closes at a click outside.
bool placedByTheDesktop()
{
    return QGuiApplication::platformName() == QLatin1String("wayland");
}

Qt::WindowFlags flagsFor(bool ordinaryWindow)
{
    if (ordinaryWindow) {
        return Qt::Window;
    }
    return (placedByTheDesktop() ? Qt::Tool : Qt::Popup) | Qt::FramelessWindowHint;
}

} // namespace

PanelWindow::PanelWindow(const Content &content, QWidget *parent)
    : QWidget(parent, flagsFor(false))
    , m_scroll(new QScrollArea(this))
    , m_view(new QQuickWidget)
    , m_remoteAddress(content.remoteAddress)
    , m_pairingCode(*content.pairingCode)
{
    setWindowTitle(QStringLiteral("Quillfern panel"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_scroll);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setWidget(m_view);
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
        {QStringLiteral("tiles"), QVariant::fromValue<QObject *>(content.tiles)},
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
    // The window follows the content's height as the card comes and goes.
    auto *item = qobject_cast<QQuickItem *>(root);
    // Queued: fitting resizes the view, which may lay the content out anew
    // and change its height again before the first fit is done.
    connect(item, &QQuickItem::heightChanged, this, [this] { fitScreen(screen()); }, Qt::QueuedConnection);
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

void PanelWindow::showAt(const QRect &icon, const QString &activationToken)
{
    prepare(Mode::atIcon, QString());
    const QPoint pointer = QCursor::pos();
    const QScreen *screen = QGuiApplication::screenAt(icon.isValid() ? icon.center() : pointer);
    if (!screen) {
        screen = QGuiApplication::primaryScreen();
    }
    fitScreen(screen);
    if (!placedByTheDesktop()) {
        move(panelPosition(icon, pointer, size(), screen->availableGeometry()));
    }
    bringToFront(*this, activationToken);
}

void PanelWindow::showAsWindow(const QString &trayAdvice, const QString &activationToken)
{
    prepare(Mode::window, trayAdvice);
    fitScreen(screen());
    bringToFront(*this, activationToken);
}

void PanelWindow::prepare(Mode mode, const QString &trayAdvice)
{
    if (mode != m_mode) {
        // A new kind of window for the desktop: Qt makes it anew, hidden.
        hide();
        m_mode = mode;
        setWindowFlags(flagsFor(mode == Mode::window));
    }
    if (QQuickItem *root = content()) {
        root->setProperty("remoteAddress", remoteAddress());
        root->setProperty("trayAdvice", trayAdvice);
    }
}

void PanelWindow::fitScreen(const QScreen *screen)
{
    if (!screen) {
        screen = QGuiApplication::primaryScreen();
    }
    // A frame the desktop or Qt draws around an ordinary window takes its
    // share of the height too.
    const int frame = isVisible() ? frameGeometry().height() - height() : 0;
    const QSize available = screen->availableGeometry().size() - QSize(0, frame);
    const QQuickItem *root = content();
    const QSize whole = root ? QSize(qCeil(root->width()), qCeil(root->height())) : m_view->size();
    m_view->resize(whole);
    setFixedSize(panelSize(whole, available, m_scroll->verticalScrollBar()->sizeHint().width()));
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

bool PanelWindow::event(QEvent *event)
{
    if (event->type() == QEvent::WindowDeactivate && m_mode == Mode::atIcon && placedByTheDesktop()) {
        hide();
    }
    return QWidget::event(event);
}

void PanelWindow::keyPressEvent(QKeyEvent *event)
{
    // As the popup does, and the window in its place alike.
    if (event->key() == Qt::Key_Escape) {
        hide();
        return;
    }
    QWidget::keyPressEvent(event);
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
