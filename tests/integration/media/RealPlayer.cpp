#include "RealPlayer.h"

#include <QFileInfo>
#include <QProcessEnvironment>
#include <QStandardPaths>

namespace quillfern::testing {

namespace {

const QString mprisPlugin = QStringLiteral("/usr/lib/mpv-mpris/mpris.so");

bool runFfmpeg(const QStringList &arguments)
{
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 QStringList{QStringLiteral("-loglevel"), QStringLiteral("error"), QStringLiteral("-y")} + arguments);
    return ffmpeg.waitForFinished(60000) && ffmpeg.exitStatus() == QProcess::NormalExit && ffmpeg.exitCode() == 0;
}

} // namespace

QString realPlayerMissing()
{
    if (QStandardPaths::findExecutable(QStringLiteral("mpv")).isEmpty())
        return QStringLiteral("mpv is not installed");
    if (!QFileInfo::exists(mprisPlugin))
        return QStringLiteral("mpv's MPRIS plugin (mpv-mpris) is not installed");
    if (QStandardPaths::findExecutable(QStringLiteral("ffmpeg")).isEmpty())
        return QStringLiteral("ffmpeg is not installed");
    return {};
}

GeneratedTrack generateTrack(const QTemporaryDir &folder)
{
    GeneratedTrack track;
    const QString cover = folder.filePath(QStringLiteral("cover.png"));
    const QString path = folder.filePath(QStringLiteral("track.mp3"));
    // Larger than the phones are sent, so that the desktop has to scale it.
    if (!runFfmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                    QStringLiteral("testsrc=size=640x640:rate=1"), QStringLiteral("-frames:v"), QStringLiteral("1"),
                    cover}))
        return track;
    if (!runFfmpeg({QStringLiteral("-f"),
                    QStringLiteral("lavfi"),
                    QStringLiteral("-i"),
                    QStringLiteral("sine=frequency=440:duration=%1").arg(GeneratedTrack::length),
                    QStringLiteral("-i"),
                    cover,
                    QStringLiteral("-map"),
                    QStringLiteral("0:a"),
                    QStringLiteral("-map"),
                    QStringLiteral("1:v"),
                    QStringLiteral("-c:a"),
                    QStringLiteral("libmp3lame"),
                    QStringLiteral("-b:a"),
                    QStringLiteral("64k"),
                    QStringLiteral("-c:v"),
                    QStringLiteral("mjpeg"),
                    QStringLiteral("-disposition:v"),
                    QStringLiteral("attached_pic"),
                    QStringLiteral("-id3v2_version"),
                    QStringLiteral("3"),
                    QStringLiteral("-metadata"),
                    QStringLiteral("title=%1").arg(QLatin1String(GeneratedTrack::title)),
                    QStringLiteral("-metadata"),
                    QStringLiteral("artist=%1").arg(QLatin1String(GeneratedTrack::artist)),
                    QStringLiteral("-metadata"),
                    QStringLiteral("album=%1").arg(QLatin1String(GeneratedTrack::album)),
                    path}))
        return track;
    track.path = path;
    track.coverPath = cover;
    return track;
}

RealPlayer::RealPlayer(const QString &busAddress, const GeneratedTrack &track)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), busAddress);
    m_process.setProcessEnvironment(environment);
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    // No configuration of the machine's: the plugin is loaded by name, the
    // sound goes to the default sink, and nothing is drawn.
    m_process.start(QStringLiteral("mpv"),
                    {QStringLiteral("--no-config"), QStringLiteral("--script=") + mprisPlugin,
                     QStringLiteral("--ao=pulse"), QStringLiteral("--vo=null"), QStringLiteral("--no-terminal"),
                     QStringLiteral("--idle=no"), QStringLiteral("--loop-file=inf"),
                     QStringLiteral("--input-ipc-server="), track.path});
    m_process.waitForStarted();
}

RealPlayer::~RealPlayer()
{
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished(10000);
    }
}

bool RealPlayer::quit()
{
    m_process.terminate();
    return m_process.waitForFinished(10000);
}

} // namespace quillfern::testing
