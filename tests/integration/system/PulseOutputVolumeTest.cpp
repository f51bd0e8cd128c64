/*
 * Tests PulseOutputVolume against real PulseAudio servers and against a socket that stays silent,
 * with pactl as a second, independent client that sets and reads volumes. The DefaultSinkTest
 * cases need the server that the environment names, while the others create their own and hand its
 * address to the constructor. Levels are fractions of PA_VOLUME_NORM, so 0.25 should show up as a
 * quarter of it on the sink's channels. With no usable server, reads are expected to give 0.5 and
 * writes to have no effect.
 */
#include "RequireFacility.h"
#include "WaitUntil.h"

#include "platform/linux/pulse/PulseOutputVolume.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <pulse/volume.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <vector>

namespace quillfern::platform::pulse {
namespace {

using ::testing::Each;
using ::testing::Eq;
using ::testing::SizeIs;

// Runs pactl against `server`, or the server the environment names when
// empty; the output, or nothing when pactl failed.
std::optional<QByteArray> pactl(const QStringList &arguments, const QByteArray &server = {})
{
    QProcess process;
    QStringList all;
    if (!server.isEmpty()) {
        all << QStringLiteral("--server=") + QString::fromUtf8(server);
    }
    // The child inherits this process's environment, so a PULSE_SERVER set at that moment also
    // steers pactl when no server is passed.
    process.start(QStringLiteral("pactl"), all + arguments);
    // A false waitForFinished covers both a pactl that could not start and one that ran past ten
    // seconds. The exit status is checked before the exit code, which means nothing after a crash.
    if (!process.waitForFinished(10000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        return std::nullopt;
    }
    return process.readAllStandardOutput();
}

// The raw volume of each channel of `sink`.
std::vector<pa_volume_t> sinkVolumes(const QString &sink, const QByteArray &server = {})
{
    std::vector<pa_volume_t> volumes;
    const std::optional<QByteArray> output = pactl({QStringLiteral("get-sink-volume"), sink}, server);
    if (!output) {
        ADD_FAILURE() << "pactl get-sink-volume failed";
        return volumes;
    }
    // Picks the raw number in front of each percentage: "front-left: 26214 /  40% / -23.88 dB"
    // yields 26214.
    static const QRegularExpression channel(QStringLiteral("(\\d+) /\\s*\\d+%"));
    for (const QRegularExpressionMatch &match : channel.globalMatch(QString::fromUtf8(*output))) {
        volumes.push_back(match.captured(1).toUInt());
    }
    // Reported here because Each() accepts an empty vector, so a failed parse would otherwise pass
    // the callers' checks.
    if (volumes.empty()) {
        ADD_FAILURE() << "no channel volumes in: " << output->toStdString();
    }
    return volumes;
}

std::vector<pa_volume_t> defaultSinkVolumes(const QByteArray &server = {})
{
    // The server resolves this name at the time of the call, so the result follows a change of
    // default sink.
    return sinkVolumes(QStringLiteral("@DEFAULT_SINK@"), server);
}

// A single value applies to all channels; several are assigned to the channels in order, so their
// number must match the sink's.
bool setDefaultSinkVolume(const QStringList &perChannel)
{
    return pactl(QStringList{QStringLiteral("set-sink-volume"), QStringLiteral("@DEFAULT_SINK@")} + perChannel)
        .has_value();
}

// Sets an environment variable for the life of the object.
class ScopedEnvironment {
public:
    // The initializers save the old state before the body overwrites it. The name is kept as a
    // pointer, so it must outlive the object; a string literal does.
    ScopedEnvironment(const char *name, const QByteArray &value)
        : m_name(name)
        , m_previous(qgetenv(name))
        , m_wasSet(qEnvironmentVariableIsSet(name))
    {
        qputenv(name, value);
    }
    ~ScopedEnvironment()
    {
        if (m_wasSet) {
            qputenv(m_name, m_previous);
        } else {
            qunsetenv(m_name);
        }
    }

    // A copy would restore the variable a second time, possibly over a newer value.
    ScopedEnvironment(const ScopedEnvironment &) = delete;
    ScopedEnvironment &operator=(const ScopedEnvironment &) = delete;

private:
    const char *m_name;
    QByteArray m_previous;
    // Tells an unset variable from one set to an empty value, so that the destructor can unset it
    // again.
    bool m_wasSet;
};

// The server that the environment names, which the test scripts start with a
// null sink as its default sink.
class DefaultSinkTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Asking the server itself covers a missing pactl as well as a server that does not
        // answer.
        QUILLFERN_REQUIRE_FACILITY(pactl({QStringLiteral("info")}).has_value(),
                                   "no PulseAudio server: start_pulseaudio in scripts/lib/pulseaudio.sh starts one");
    }
};

TEST_F(DefaultSinkTest, SetLevelIsEveryChannelsShareOfTheNormalVolumeWithinTheAllowedRange)
{
    struct Case {
        float level;
        pa_volume_t expected;
    };
    // The last two levels lie outside the range: -0.5 is held at muted, and 2.0, which would be
    // 131072, is held at PA_VOLUME_UI_MAX. Within it, 0.25 gives 65536 / 4 = 16384.
    const Case cases[] = {
        {0.25f, PA_VOLUME_NORM / 4},
        {1.0f, PA_VOLUME_NORM},
        {-0.5f, PA_VOLUME_MUTED},
        {2.0f, PA_VOLUME_UI_MAX},
    };
    PulseOutputVolume volume;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.level);
        volume.setOutputVolume(c.level);

        // Read without polling, so the test relies on the change having reached the server when
        // setOutputVolume() returns.
        const std::vector<pa_volume_t> volumes = defaultSinkVolumes();
        EXPECT_THAT(volumes, SizeIs(2));
        EXPECT_THAT(volumes, Each(Eq(c.expected)));
    }
}

TEST_F(DefaultSinkTest, ReadsTheAverageOfWhatAnotherProgramSet)
{
    struct Case {
        QStringList perChannel;
        float level;
    };
    // 20% and 60% average to 0.4, where taking the loudest channel would give 0.6. The 150% case
    // shows that a reading above 1 is passed on unclamped.
    const Case cases[] = {
        {{QStringLiteral("40%")}, 0.4f},
        {{QStringLiteral("20%"), QStringLiteral("60%")}, 0.4f},
        {{QStringLiteral("0%")}, 0.0f},
        {{QStringLiteral("150%")}, 1.5f},
    };
    PulseOutputVolume volume;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.perChannel.join(QLatin1Char(' ')).toStdString());
        ASSERT_TRUE(setDefaultSinkVolume(c.perChannel));

        // Raw volumes are whole numbers, so 40% is stored as 26214 and reads back as about
        // 0.399994; the tolerance absorbs that rounding.
        EXPECT_NEAR(volume.outputVolume(), c.level, 1e-4);
    }
}

TEST_F(DefaultSinkTest, FollowsTheDefaultSinkWhenItChanges)
{
    // On success pactl prints the new module's index, which the cleanup needs to unload it.
    const std::optional<QByteArray> module = pactl(
        {QStringLiteral("load-module"), QStringLiteral("module-null-sink"), QStringLiteral("sink_name=other_sink")});
    ASSERT_TRUE(module);
    const std::optional<QByteArray> firstDefault = pactl({QStringLiteral("get-default-sink")});
    ASSERT_TRUE(firstDefault);
    const QString firstSink = QString::fromUtf8(firstDefault->trimmed());
    // Runs even when a later assertion leaves the test early. The old default goes back first, so
    // the server does not have to pick a replacement when other_sink disappears.
    const auto restore = qScopeGuard([&] {
        EXPECT_TRUE(pactl({QStringLiteral("set-default-sink"), firstSink}));
        EXPECT_TRUE(pactl({QStringLiteral("unload-module"), QString::fromUtf8(module->trimmed())}));
    });
    PulseOutputVolume volume;
    volume.setOutputVolume(0.5f);

    ASSERT_TRUE(pactl({QStringLiteral("set-default-sink"), QStringLiteral("other_sink")}));
    // The same object is used across the switch, and with a different level, so a remembered sink
    // would show as a wrong value on both sinks.
    volume.setOutputVolume(0.25f);

    EXPECT_THAT(sinkVolumes(QStringLiteral("other_sink")), Each(Eq(PA_VOLUME_NORM / 4)));
    EXPECT_THAT(sinkVolumes(firstSink), Each(Eq(PA_VOLUME_NORM / 2)));
}

TEST_F(DefaultSinkTest, AServerNamedByPulseServerThatIsNotThereLeavesTheSinkAlone)
{
    QTemporaryDir directory;
    ASSERT_TRUE(directory.isValid());
    // 70% differs from both the 0.1 written below and the 0.5 fallback, so either one reaching the
    // sink would be noticed.
    ASSERT_TRUE(setDefaultSinkVolume({QStringLiteral("70%")}));
    const std::vector<pa_volume_t> before = defaultSinkVolumes();
    {
        // Read by libpulse when the first use makes the connection.
        const ScopedEnvironment missing("PULSE_SERVER",
                                        "unix:" + QFile::encodeName(directory.filePath(QStringLiteral("missing"))));
        PulseOutputVolume volume;

        volume.setOutputVolume(0.1f);
        // The fallback rather than 0.1 shows that a write that failed is not remembered as the
        // current level.
        EXPECT_FLOAT_EQ(volume.outputVolume(), 0.5f);
    }

    // Checked after the block, once PULSE_SERVER has its old value; inside it, pactl would have
    // looked for the missing socket too.
    EXPECT_EQ(defaultSinkVolumes(), before);
}

// A socket that takes connections and never answers: a server that hangs.
class SilentServer {
public:
    explicit SilentServer(const QString &path)
        : m_fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0))
    {
        EXPECT_GE(m_fd, 0) << std::strerror(errno);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray encoded = QFile::encodeName(path);
        EXPECT_LT(static_cast<std::size_t>(encoded.size()), sizeof(address.sun_path));
        std::memcpy(address.sun_path, encoded.constData(), static_cast<std::size_t>(encoded.size()));
        // Nothing calls accept(): the kernel completes connections into the backlog of 16, so a
        // client gets connected and then waits for a reply that does not come.
        m_listening =
            ::bind(m_fd, reinterpret_cast<const sockaddr *>(&address), sizeof(address)) == 0 && ::listen(m_fd, 16) == 0;
        EXPECT_TRUE(m_listening) << std::strerror(errno);
    }
    ~SilentServer() { EXPECT_EQ(::close(m_fd), 0); }

    SilentServer(const SilentServer &) = delete;
    SilentServer &operator=(const SilentServer &) = delete;

    // Fatal assertions cannot be used in a constructor, so the test asserts on this instead.
    bool isListening() const { return m_listening; }

private:
    int m_fd;
    bool m_listening = false;
};

TEST(PulseOutputVolume, AServerThatNeverAnswersCostsOnlyATimeout)
{
    QTemporaryDir directory;
    ASSERT_TRUE(directory.isValid());
    const QString socket = directory.filePath(QStringLiteral("native"));
    const SilentServer server(socket);
    ASSERT_TRUE(server.isListening());
    PulseOutputVolume volume({"unix:" + QFile::encodeName(socket)});

    // Each use waits for the connection that the previous one left pending.
    EXPECT_FLOAT_EQ(volume.outputVolume(), 0.5f);
    volume.setOutputVolume(0.3f);
    EXPECT_FLOAT_EQ(volume.outputVolume(), 0.5f);
}

// A PulseAudio server of the test's own, which the test stops and starts.
class PrivateServer {
public:
    // Prepares the address and environment without launching anything, so a client can be given
    // the address before the server exists.
    explicit PrivateServer(const QTemporaryDir &directory)
        : m_directory(directory.path())
        , m_address("unix:" + QFile::encodeName(directory.filePath(QStringLiteral("native"))))
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // Pointing these at the temporary directory keeps the server away from the user's own
        // configuration and runtime files.
        for (const char *name : {"HOME", "XDG_CONFIG_HOME", "XDG_RUNTIME_DIR"}) {
            environment.insert(QString::fromLatin1(name), m_directory);
        }
        m_process.setProcessEnvironment(environment);
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    }
    ~PrivateServer() { stop(); }

    PrivateServer(const PrivateServer &) = delete;
    PrivateServer &operator=(const PrivateServer &) = delete;

    const QByteArray &address() const { return m_address; }

    // True once the server answers.
    bool start()
    {
        // Clients of this test keep the cookie of the server that the
        // environment names, so this one lets anyone who reaches its private
        // socket in.
        m_process.start(QStringLiteral("pulseaudio"),
                        {QStringLiteral("-n"), QStringLiteral("--daemonize=no"), QStringLiteral("--system=false"),
                         QStringLiteral("--exit-idle-time=-1"), QStringLiteral("--use-pid-file=no"),
                         QStringLiteral("--log-level=error"),
                         QStringLiteral("--load=module-native-protocol-unix auth-anonymous=1 socket=")
                             + QString::fromUtf8(m_address.mid(5)),
                         QStringLiteral("--load=module-null-sink sink_name=private_sink")});
        // This tells merely that the program was launched; its socket may not exist yet, hence the
        // polling with pactl that follows.
        if (!m_process.waitForStarted()) {
            return false;
        }
        return quillfern::testing::waitUntil([&] { return pactl({QStringLiteral("info")}, m_address).has_value(); },
                                             std::chrono::seconds(5));
    }

    void stop()
    {
        // Lets the destructor follow an explicit stop() without harm, and covers a server that was
        // not started.
        if (m_process.state() == QProcess::NotRunning) {
            return;
        }
        // Waiting for the exit matters because start() reuses both this QProcess and the same
        // socket path.
        m_process.terminate();
        EXPECT_TRUE(m_process.waitForFinished(10000));
    }

private:
    QString m_directory;
    // Holds the client form, with "unix:" in front; start() cuts off those five characters because
    // the module takes a bare path.
    QByteArray m_address;
    QProcess m_process;
};

TEST(PulseOutputVolume, ReconnectsOnTheUseAfterTheServerCameBack)
{
    QUILLFERN_REQUIRE_FACILITY(!QStandardPaths::findExecutable(QStringLiteral("pulseaudio")).isEmpty(),
                               "pulseaudio is not installed");
    QTemporaryDir directory;
    ASSERT_TRUE(directory.isValid());
    PrivateServer server(directory);
    // One object lives through the whole sequence of absent, running, stopped and running again,
    // so a later success has to come from reconnecting.
    PulseOutputVolume volume({server.address()});
    EXPECT_FLOAT_EQ(volume.outputVolume(), 0.5f);

    ASSERT_TRUE(server.start());
    // The first use after the start has to connect and also apply its level; there is no earlier
    // call to warm up the connection.
    volume.setOutputVolume(0.25f);
    EXPECT_THAT(defaultSinkVolumes(server.address()), Each(Eq(PA_VOLUME_NORM / 4)));

    server.stop();
    // Back to the fallback, not the 0.25 set before, so the last known level does not outlive the
    // server.
    EXPECT_FLOAT_EQ(volume.outputVolume(), 0.5f);

    ASSERT_TRUE(server.start());
    volume.setOutputVolume(0.75f);
    // A level other than the earlier 0.25 shows that this write reached the restarted server:
    // 65536 * 3 / 4 = 49152.
    EXPECT_THAT(defaultSinkVolumes(server.address()), Each(Eq(PA_VOLUME_NORM * 3 / 4)));
    EXPECT_NEAR(volume.outputVolume(), 0.75f, 1e-4);
}

} // namespace
} // namespace quillfern::platform::pulse
