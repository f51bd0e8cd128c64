#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace quillfern::testing {

// A short track made for the test: a tone with a title, an artist, an album
// and embedded artwork, and the same artwork beside it as cover.png, where
// mpv's MPRIS plugin looks for a track's art.
struct GeneratedTrack {
    static constexpr const char *title = "Quiet Fern";
    static constexpr const char *artist = "The Testers";
    static constexpr const char *album = "Null Sink";
    // Seconds.
    static constexpr int length = 30;

    QString path;
    QString coverPath;
};

// What the real player needs, or why it cannot run here.
QString realPlayerMissing();

// Makes the track in `folder`; empty paths when ffmpeg failed.
GeneratedTrack generateTrack(const QTemporaryDir &folder);

// mpv with its MPRIS plugin on the bus at `busAddress`, playing `track` in a
// loop into the sound server of the environment (the tests' null sink).
class RealPlayer {
public:
    RealPlayer(const QString &busAddress, const GeneratedTrack &track);
    ~RealPlayer();

    bool started() const { return m_process.state() == QProcess::Running; }
    // Asks mpv to quit, as its user would, and waits for it to go.
    bool quit();
    qint64 processId() const { return m_process.processId(); }
    QString output() { return QString::fromUtf8(m_process.readAll()); }

private:
    QProcess m_process;
};

} // namespace quillfern::testing
