#pragma once

#include <QElapsedTimer>
#include <QVariant>
#include <QWidget>

#include <functional>

class QScreen;

class QQuickItem;
class QQuickWidget;
class QScrollArea;

namespace quillfern::peer {
class PairingCode;
class TrustedPhones;
} // namespace quillfern::peer

namespace quillfern::ui {

class AutostartSwitch;
class InputPermissionProbe;
class LocalizedTexts;
class PanelActions;
class ShortcutTileEditor;

// The panel that opens under the tray icon: a frameless popup holding the
// QML content, closed by a click anywhere outside it. Where there is no
// tray it is an ordinary window instead, which closes only when the user
// closes it. A screen too small for it gets it whole in height with a
// scroll bar.
class PanelWindow : public QWidget {
    Q_OBJECT

public:
    struct Content {
        // Publishes macName, connectedPeer and advertiserError.
        QObject *listener = nullptr;
        LocalizedTexts *texts = nullptr;
        InputPermissionProbe *permission = nullptr;
        PanelActions *actions = nullptr;
        // The application's version, or anything else for no badge.
        QVariant version;
        // The web remote's address for phones, or empty without a network.
        // Asked again each time the panel opens: the computer may have moved
        // to another network since.
        std::function<QString()> remoteAddress;
        // What the phone's browser shows of the link's certificate.
        QString certificateFingerprint;
        // Shown in the code while the panel is open, and good only then.
        peer::PairingCode *pairingCode = nullptr;
        // Listed with a way to forget each.
        peer::TrustedPhones *trustedPhones = nullptr;
        // Whether the session starts Quillfern, and the way to change it.
        AutostartSwitch *autostart = nullptr;
        // The user's own tiles for phones; none leaves their part out.
        ShortcutTileEditor *tiles = nullptr;
    };

    explicit PanelWindow(const Content &content, QWidget *parent = nullptr);
    ~PanelWindow() override;

    // Opens the panel at the tray icon's rectangle (invalid when the tray
    // does not tell), or closes it when it is open. A click on the icon that
    // just closed the panel as an outside click does not open it again.
    void toggleAt(const QRect &icon);
    // `activationToken` is the desktop's leave to take the focus, from the
    // launcher or a notification; empty where none was handed over.
    void showAt(const QRect &icon, const QString &activationToken = {});
    // As an ordinary window that says `trayAdvice`: how to get a tray.
    void showAsWindow(const QString &trayAdvice, const QString &activationToken = {});
    bool isOrdinaryWindow() const { return m_mode == Mode::window; }

    // The QML content, for its properties and items.
    QQuickItem *content() const;
    QImage render() const;

protected:
    bool event(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    enum class Mode { atIcon, window };

    void prepare(Mode mode, const QString &trayAdvice);
    void fitScreen(const QScreen *screen);
    QString remoteAddress() const;

    Mode m_mode = Mode::atIcon;
    QScrollArea *m_scroll;
    QQuickWidget *m_view;
    std::function<QString()> m_remoteAddress;
    peer::PairingCode &m_pairingCode;
    QElapsedTimer m_sinceHidden;
};

} // namespace quillfern::ui
