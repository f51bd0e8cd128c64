#pragma once

#include <QByteArray>
#include <QByteArrayList>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <thread>

struct xcb_connection_t;

namespace quillfern::platform::x11::testing {

// A program that copies, as an X client of its own on DISPLAY: it takes the
// CLIPBOARD selection on its window and answers TARGETS with the targets it
// was given, on a thread of its own, so that it answers while the test
// waits. Every target it is asked for is kept, so that a test sees what its
// watcher read.
class SelectionOwner {
public:
    struct Behaviour {
        QByteArrayList targets;
        // How long it takes to answer; it answers all the same, late.
        std::chrono::milliseconds answerDelay{0};
    };

    // On `displayName`, DISPLAY's server when empty.
    explicit SelectionOwner(Behaviour behaviour, const QByteArray &displayName = {});
    ~SelectionOwner();

    SelectionOwner(const SelectionOwner &) = delete;
    SelectionOwner &operator=(const SelectionOwner &) = delete;

    bool isConnected() const { return m_connection != nullptr; }
    // Takes the selection, or takes it again on the same window, as a
    // program does for each copy; returns once the server has done so.
    bool takeSelection();
    // The targets it was asked for so far.
    QByteArrayList askedFor() const;

private:
    void serve();
    std::uint32_t atom(const QByteArray &name) const;

    const Behaviour m_behaviour;
    xcb_connection_t *m_connection = nullptr;
    std::uint32_t m_window = 0;
    std::uint32_t m_clipboard = 0;
    std::uint32_t m_targets = 0;
    std::thread m_server;
    std::atomic<bool> m_stopping{false};
    mutable std::mutex m_mutex;
    QByteArrayList m_askedFor;
};

} // namespace quillfern::platform::x11::testing
