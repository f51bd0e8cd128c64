#include "FloodingMediaPlayer.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QStringList>
#include <QVariantMap>

namespace quillfern::abuse {
namespace {

const QString objectPath = QStringLiteral("/org/mpris/MediaPlayer2");
// Each burst goes out on one turn of the event loop; the timer's next turn
// lets the test's own phone be read between bursts.
constexpr int signalsPerBurst = 50;
// Longer than any title a desktop shows, so that each signal is heavy.
constexpr int titlePadding = 4096;

QString titleOf(qint64 track)
{
    return QStringLiteral("Track %1").arg(track);
}

QVariantMap trackProperties(const QString &title)
{
    const QVariantMap metadata{
        {QStringLiteral("xesam:title"), title + QString(titlePadding, QLatin1Char(' '))},
        {QStringLiteral("xesam:artist"), QStringList{QStringLiteral("Flood")}},
        {QStringLiteral("mpris:length"), qlonglong(180'000'000)},
    };
    return {{QStringLiteral("Metadata"), metadata}, {QStringLiteral("PlaybackStatus"), QStringLiteral("Playing")}};
}

} // namespace

class FloodingMediaPlayer::BusObject final : public QDBusVirtualObject {
public:
    explicit BusObject(const FloodingMediaPlayer &player)
        : m_player(player)
    {
    }

    QString introspect(const QString &) const override { return {}; }

    // Its properties are told as they stand; any other question is left
    // unanswered.
    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override
    {
        ++questions;
        if (message.member() != QLatin1String("GetAll")) {
            return true;
        }
        const QVariantMap properties = message.arguments().value(0).toString().endsWith(QLatin1String(".Player"))
                                           ? trackProperties(m_player.lastTitle())
                                           : QVariantMap{{QStringLiteral("Identity"), QStringLiteral("Flood")}};
        connection.send(message.createReply(QVariant::fromValue(properties)));
        return true;
    }

    qint64 questions = 0;

private:
    const FloodingMediaPlayer &m_player;
};

FloodingMediaPlayer::FloodingMediaPlayer(QDBusConnection bus)
    : m_bus(std::move(bus))
    , m_object(std::make_unique<BusObject>(*this))
{
    m_timer.setInterval(0);
    connect(&m_timer, &QTimer::timeout, this, &FloodingMediaPlayer::sendBurst);
}

FloodingMediaPlayer::~FloodingMediaPlayer()
{
    m_bus.unregisterObject(objectPath);
    m_bus.unregisterService(busName());
}

bool FloodingMediaPlayer::start()
{
    return m_bus.registerVirtualObject(objectPath, m_object.get()) && m_bus.registerService(busName());
}

void FloodingMediaPlayer::startFlood()
{
    m_timer.start();
}

void FloodingMediaPlayer::stopFlood()
{
    m_timer.stop();
}

QString FloodingMediaPlayer::busName()
{
    return QStringLiteral("org.mpris.MediaPlayer2.flood");
}

QString FloodingMediaPlayer::lastTitle() const
{
    return titleOf((m_sent + 1) / 2);
}

qint64 FloodingMediaPlayer::questionsAsked() const
{
    return m_object->questions;
}

void FloodingMediaPlayer::sendBurst()
{
    for (int i = 0; i < signalsPerBurst; ++i) {
        QDBusMessage signal = QDBusMessage::createSignal(objectPath, QStringLiteral("org.freedesktop.DBus.Properties"),
                                                         QStringLiteral("PropertiesChanged"));
        // Every other signal is a new track, told in full; the ones between
        // say only that the metadata is stale, which asks the listener to
        // read it again.
        if (m_sent % 2 == 0) {
            signal << QStringLiteral("org.mpris.MediaPlayer2.Player") << trackProperties(titleOf(m_sent / 2 + 1))
                   << QStringList();
        } else {
            signal << QStringLiteral("org.mpris.MediaPlayer2.Player") << QVariantMap()
                   << QStringList{QStringLiteral("Metadata")};
        }
        m_bus.send(signal);
        ++m_sent;
    }
}

} // namespace quillfern::abuse
