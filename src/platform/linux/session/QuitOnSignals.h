#pragma once

#include <QObject>
#include <QSocketNotifier>

namespace quillfern::platform {

// Ends the event loop, as the Quit action does, when the session or a user
// asks the process to stop (SIGTERM at logout, SIGINT from a terminal,
// SIGHUP when the terminal goes). The default action would end the process
// on the spot, and what the application changed on the desktop (keycodes
// bound for text the layout cannot type, keys held) would outlive it. One
// at a time; the handlers stay installed until it goes.
class QuitOnSignals final : public QObject {
public:
    explicit QuitOnSignals(QObject *parent = nullptr);
    ~QuitOnSignals() override;

    QuitOnSignals(const QuitOnSignals &) = delete;
    QuitOnSignals &operator=(const QuitOnSignals &) = delete;

private:
    void quitOnce();

    QSocketNotifier *m_notifier = nullptr;
};

} // namespace quillfern::platform
