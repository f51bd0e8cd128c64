#pragma once

#include <QObject>
#include <QSocketNotifier>
#include <QStringList>

#include <memory>

struct eis;
struct eis_client;
struct eis_device;
struct eis_event;
struct eis_seat;

namespace quillfern::testing {

// The compositor's side of EIS, served by libeis as mutter serves it: one
// seat with a pointer, its buttons and scrolling, and a keyboard whose keymap
// is compiled from a layout of the test's choosing. It tells what reaches
// it, one line per event:
//
//   motion DX DY | button CODE press|release | scroll DX DY | scroll stop
//   key CODE press|release
//
// Kernel codes throughout. Runs in the test's thread, on its event loop.
class EisPeer final : public QObject {
    Q_OBJECT

public:
    // `resumed`: whether the devices take input as soon as they are added.
    explicit EisPeer(const char *layout, bool resumed = true);
    ~EisPeer() override;

    EisPeer(const EisPeer &) = delete;
    EisPeer &operator=(const EisPeer &) = delete;

    // A socket for a new client, to be handed out as ConnectToEIS does.
    int newClientSocket();
    // Every event received, in order.
    const QStringList &received() const { return m_received; }
    // Whether the client started emulating on every device.
    bool isEmulating() const { return m_emulating == 2; }
    // Both devices added, and whether they are resumed.
    bool hasDevices() const { return m_pointer != nullptr && m_keyboard != nullptr; }
    void resumeDevices();
    // Ends the conversation with the client, as a compositor that stops.
    void disconnectClient();

private:
    void dispatch();
    void handle(eis_event *event);
    void addDevices(eis_seat *seat);
    eis_device *addKeyboard(eis_seat *seat);

    const char *m_layout;
    bool m_resumeOnAdd;
    eis *m_eis;
    std::unique_ptr<QSocketNotifier> m_readable;
    eis_client *m_client = nullptr;
    eis_device *m_pointer = nullptr;
    eis_device *m_keyboard = nullptr;
    int m_emulating = 0;
    QStringList m_received;
};

} // namespace quillfern::testing
