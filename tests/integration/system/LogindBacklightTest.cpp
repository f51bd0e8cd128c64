/*
 * Checks that LogindBacklight sends its brightness request without blocking and that a failed
 * request ends in a warning. One test plays logind on a private bus and inspects the recorded
 * calls; the other leaves the name unclaimed and catches the log output. In both, the outcome
 * arrives while waitUntil runs, after setBrightness() has returned.
 */
#include "PrivateBus.h"

#include "platform/linux/backlight/LogindBacklight.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDeadlineTimer>
#include <QObject>
#include <QProcess>
#include <QStandardPaths>

#include <functional>
#include <optional>
#include <vector>

namespace quillfern::platform::backlight {
namespace {

// Answers on logind's behalf on a private bus, recording what it is asked.
class LogindSessionStandIn : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Session")

public:
    struct Call {
        QString subsystem;
        QString name;
        uint brightness;
    };
    std::vector<Call> calls;

public Q_SLOTS:
    // QtDBus exports the slot under its C++ name with the signature "ssu", so renaming it or
    // changing a parameter type would stop the call from matching.
    void SetBrightness(const QString &subsystem, const QString &name, uint brightness)
    {
        calls.push_back({subsystem, name, brightness});
    }
};

using quillfern::testing::PrivateBusTest;
using quillfern::testing::waitUntil;

TEST_F(PrivateBusTest, AsksLogindToSetTheSessionsBacklightWithoutWaiting)
{
    LogindSessionStandIn standIn;
    ASSERT_TRUE(standInBus->registerObject(QStringLiteral("/org/freedesktop/login1/session/auto"), &standIn,
                                           QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(standInBus->registerService(QStringLiteral("org.freedesktop.login1")));
    LogindBacklight backlight(*clientBus);

    backlight.setBrightness(QStringLiteral("intel_backlight"), 900);
    // The stand-in answers from this thread's event loop, so a call that
    // waited for the answer would have run that loop, or found no answer.
    EXPECT_TRUE(standIn.calls.empty());

    ASSERT_TRUE(waitUntil([&] { return !standIn.calls.empty(); }));
    ASSERT_EQ(standIn.calls.size(), 1u);
    EXPECT_EQ(standIn.calls[0].subsystem, QStringLiteral("backlight"));
    EXPECT_EQ(standIn.calls[0].name, QStringLiteral("intel_backlight"));
    EXPECT_EQ(standIn.calls[0].brightness, 900u);
}

// Kept at namespace scope because a Qt message handler is a plain function pointer and cannot
// capture state.
QStringList warnings;

void recordWarning(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    // Filtering by category keeps unrelated Qt warnings from upsetting the expected count of one.
    if (type == QtWarningMsg && qstrcmp(context.category, "quillfern.backlight") == 0) {
        warnings << message;
    }
}

TEST_F(PrivateBusTest, ABusWithoutLogindIsReportedNotWaitedFor)
{
    // The list outlives a single run of the test, so a repeated run would otherwise start with old
    // warnings.
    warnings.clear();
    const QtMessageHandler previous = qInstallMessageHandler(&recordWarning);
    LogindBacklight backlight(*clientBus);

    backlight.setBrightness(QStringLiteral("intel_backlight"), 900);

    // A non-fatal check, so the previous handler is put back even when no warning came.
    EXPECT_TRUE(waitUntil([] { return !warnings.isEmpty(); }));
    qInstallMessageHandler(previous);
    // Fatal, because the next check indexes the first entry.
    ASSERT_EQ(warnings.size(), 1);
    EXPECT_TRUE(warnings[0].contains(QStringLiteral("intel_backlight"))) << warnings[0].toStdString();
}

} // namespace
} // namespace quillfern::platform::backlight

#include "LogindBacklightTest.moc"
