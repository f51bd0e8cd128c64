#pragma once

#include "control/Clipboard.h"
#include "platform/linux/wayland/ClientConnection.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <memory>

struct wl_seat;

namespace quillfern::platform::wayland {

// A Wayland desktop's clipboard as a clipboard manager sees it, on a
// connection of its own: the data-control protocol tells of every selection
// that any program sets, focused or not, where a plain Wayland client hears
// only of those made while it has the keyboard focus. ext-data-control is
// taken where the compositor offers it, else the wlr one it grew from (kwin
// before Plasma 6.5, wlroots); mutter offers neither. The first selection,
// the one the compositor announces when the watch begins, is where counting
// starts; each one after it is a change. Only the offered types are looked
// at; the contents are never read.
//
// GUI thread only; events are read whenever the event loop finds the
// connection readable, and before every answer.
class DataControlSelection : public control::Clipboard {
public:
    // Connects to `displayName`, as WAYLAND_DISPLAY names a compositor; with
    // an empty name nothing is connected.
    explicit DataControlSelection(const QByteArray &displayName);
    ~DataControlSelection() override;

    DataControlSelection(const DataControlSelection &) = delete;
    DataControlSelection &operator=(const DataControlSelection &) = delete;

    // Whether the connection is up and the compositor reports selections.
    bool isWatching() const;
    // Why it does not watch, in English, for the log; empty while it does.
    const QString &failureReason() const { return m_failureReason; }
    // The protocol's global, as the compositor names it.
    const QByteArray &protocol() const { return m_protocol; }

    // How many times a program set the selection since the watch began.
    std::int64_t changeCount() override;
    // Whether the current selection offers text among its types; false
    // without one.
    bool hasText() override;

    class Device;

private:
    // What the device's events come to.
    void selectionChanged(bool offersText);
    void deviceFinished();
    // The device of `Protocol` for `seat`, where the compositor offers it.
    template <typename Protocol>
    std::unique_ptr<Device> watchWith(wl_seat *seat);
    // Reads and handles every event that has come, without waiting.
    void readEvents();
    // Closes the connection, for `reason`, and with it the watch.
    void stopWatching(const QString &reason);

    // First, so that it closes after every proxy made on it is gone.
    ClientConnection m_connection;
    QString m_failureReason;
    QByteArray m_protocol;
    std::unique_ptr<Device> m_device;
    bool m_started = false;
    bool m_hasText = false;
    std::int64_t m_changes = 0;
};

} // namespace quillfern::platform::wayland
