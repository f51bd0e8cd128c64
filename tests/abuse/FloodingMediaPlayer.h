#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QTimer>

#include <memory>

namespace quillfern::abuse {

// A media player as bad as one can be on the session bus: it answers only
// what its properties are, and while it floods it changes its track and
// tells that its metadata went stale as fast as the bus takes the signals.
class FloodingMediaPlayer : public QObject {
public:
    explicit FloodingMediaPlayer(QDBusConnection bus);
    ~FloodingMediaPlayer() override;

    // Takes the player's name and object; false when it could not.
    bool start();
    void startFlood();
    void stopFlood();

    static QString busName();
    // The title of the last track the flood announced.
    QString lastTitle() const;
    qint64 signalsSent() const { return m_sent; }
    // Questions the player was asked, answered or not.
    qint64 questionsAsked() const;

private:
    class BusObject;

    void sendBurst();

    QDBusConnection m_bus;
    std::unique_ptr<BusObject> m_object;
    QTimer m_timer;
    qint64 m_sent = 0;
};

} // namespace quillfern::abuse
