/*
 * Checks reading and setting the display's brightness through a directory laid out like the
 * kernel's backlight class. Each test builds a BacklightTree of fake devices and a session that
 * records its calls, then hands both to a BacklightBrightness. Levels are shares from 0 to 1 of a
 * device's max_brightness, and 0.5 is what reads back when no sensible value can be had. The
 * device is looked up once, on first use, so what a test puts in the tree before and after that
 * moment matters. Setting writes the device's file, or goes through the session when the file may
 * not be written.
 */
#include "platform/linux/backlight/BacklightBrightness.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <functional>
#include <utility>
#include <vector>

namespace quillfern::platform::backlight {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::Pair;

// Stands in for the desktop session and keeps the calls in order. BacklightBrightness is given a
// reference to it, so tests declare it first and it is destroyed last.
class RecordingSessionBacklight : public SessionBacklight {
public:
    void setBrightness(const QString &device, std::uint32_t value) override { calls.emplace_back(device, value); }

    std::vector<std::pair<QString, std::uint32_t>> calls;
};

// Takes away, for this thread, the capability that lets root write files
// whatever their mode, so that a read-only file is read-only to the test as it
// is to a desktop user. Does nothing for a process that lacks it anyway.
class WithoutWriteOverride {
public:
    WithoutWriteOverride()
    {
        // Called as raw system calls, which act on the calling thread alone. If reading fails,
        // m_lowered stays false and the destructor leaves everything as it is.
        if (syscall(SYS_capget, &m_header, m_saved) != 0) {
            ADD_FAILURE() << "capget failed";
            return;
        }
        __user_cap_data_struct lowered[2] = {m_saved[0], m_saved[1]};
        // The bit is cleared in the effective set alone. It stays in the permitted set, without
        // which the destructor could not raise it again. The macros pick the 32-bit word and the
        // bit within it.
        lowered[CAP_TO_INDEX(CAP_DAC_OVERRIDE)].effective &= ~CAP_TO_MASK(CAP_DAC_OVERRIDE);
        m_lowered = syscall(SYS_capset, &m_header, lowered) == 0;
        EXPECT_TRUE(m_lowered) << "capset failed";
    }

    ~WithoutWriteOverride()
    {
        // Restores only what was really lowered, so m_saved is not written back when it was never
        // filled.
        if (m_lowered) {
            EXPECT_EQ(syscall(SYS_capset, &m_header, m_saved), 0) << "cannot restore capabilities";
        }
    }

    // A copy would give the capability back when it ended, while the first object was still meant
    // to hold it off.
    WithoutWriteOverride(const WithoutWriteOverride &) = delete;
    WithoutWriteOverride &operator=(const WithoutWriteOverride &) = delete;

private:
    // Version 3 of the interface splits the capabilities over two 32-bit words, hence the arrays
    // of two. A pid of 0 means the calling thread.
    __user_cap_header_struct m_header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct m_saved[2]{};
    bool m_lowered = false;
};

// A backlight class directory laid out like sysfs: the class holds links to
// device directories that live elsewhere.
class BacklightTree {
public:
    // EXPECT and not ASSERT, because ASSERT returns from the function and a constructor does not
    // allow that.
    BacklightTree()
    {
        EXPECT_TRUE(m_root.isValid());
        EXPECT_TRUE(QDir(m_root.path()).mkpath(QStringLiteral("class")));
        EXPECT_TRUE(QDir(m_root.path()).mkpath(QStringLiteral("devices")));
    }

    QString classDirectory() const { return m_root.filePath(QStringLiteral("class")); }
    // Goes to the device directory itself and not through the class link, so tests look at the
    // real file.
    QString deviceFile(const QString &name, const QString &file) const
    {
        return m_root.filePath(QStringLiteral("devices/%1/%2").arg(name, file));
    }

    // Values are given without a line break and get one here, as sysfs files end with one. The
    // link into the class comes last, so a device is complete once it can be found.
    void addDevice(const QString &name, const QByteArray &type, const QByteArray &brightness,
                   const QByteArray &maxBrightness)
    {
        ASSERT_TRUE(QDir(m_root.path()).mkpath(QStringLiteral("devices/") + name));
        writeFile(deviceFile(name, QStringLiteral("type")), type + '\n');
        writeFile(deviceFile(name, QStringLiteral("brightness")), brightness + '\n');
        writeFile(deviceFile(name, QStringLiteral("max_brightness")), maxBrightness + '\n');
        ASSERT_TRUE(QFile::link(m_root.filePath(QStringLiteral("devices/") + name),
                                m_root.filePath(QStringLiteral("class/") + name)));
    }

    // Trimming lets a value compare equal with or without its line break. The text for a file that
    // cannot be opened matches no number, so such a file cannot pass for an expected value.
    QByteArray brightnessOf(const QString &name) const
    {
        QFile file(deviceFile(name, QStringLiteral("brightness")));
        return file.open(QIODevice::ReadOnly) ? file.readAll().trimmed() : QByteArray("<unreadable>");
    }

private:
    static void writeFile(const QString &path, const QByteArray &content)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
        ASSERT_EQ(file.write(content), content.size());
    }

    QTemporaryDir m_root;
};

TEST(BacklightBrightness, ReadsTheShareOfTheMaximum)
{
    BacklightTree tree;
    RecordingSessionBacklight session;
    // 250 of 1000 gives 0.25, which also differs from the fallback of 0.5.
    tree.addDevice(QStringLiteral("panel"), "raw", "250", "1000");
    BacklightBrightness brightness(session, tree.classDirectory());

    EXPECT_FLOAT_EQ(brightness.displayBrightness(), 0.25f);
}

TEST(BacklightBrightness, SetWritesTheRoundedShareOfTheMaximumWithinItsRange)
{
    struct Case {
        QByteArray max;
        float level;
        QByteArray written;
    };
    // 0.5 of 255 is 127.5 and rounds up to 128, while 0.2 of 7 is 1.4 and rounds down to 1. Levels
    // outside 0 to 1 are held to the ends: -0.2 writes 0 and 1.7 writes the maximum.
    const Case cases[] = {
        {"1000", 0.5f, "500"}, {"255", 0.5f, "128"}, {"7", 0.2f, "1"},     {"100", 1.0f, "100"},
        {"100", 0.0f, "0"},    {"100", -0.2f, "0"},  {"100", 1.7f, "100"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.max.toStdString() + " at " + std::to_string(c.level));
        BacklightTree tree;
        RecordingSessionBacklight session;
        // The starting value 3 is none of the expected results, so a set that wrote nothing would
        // be noticed.
        tree.addDevice(QStringLiteral("panel"), "raw", "3", c.max);
        BacklightBrightness brightness(session, tree.classDirectory());

        brightness.setDisplayBrightness(c.level);

        EXPECT_EQ(tree.brightnessOf(QStringLiteral("panel")), c.written);
        // The file could be written directly, so the session must not be asked as well.
        EXPECT_THAT(session.calls, IsEmpty());
    }
}

TEST(BacklightBrightness, ChoosesFirmwareOverPlatformOverRawAndNamesBreakTies)
{
    struct Device {
        QString name;
        QByteArray type;
    };
    struct Case {
        std::vector<Device> devices;
        QString chosen;
    };
    // zz_platform wins although its name sorts last, so type goes before name. a_raw wins although
    // it is added second, so a tie goes by name and not by order of creation. The "led" device is
    // passed over although its name sorts before the panel's.
    const Case cases[] = {
        {{{"acpi_video0", "firmware"}, {"intel_backlight", "platform"}, {"amdgpu_bl0", "raw"}}, "acpi_video0"},
        {{{"amdgpu_bl0", "raw"}, {"zz_platform", "platform"}}, "zz_platform"},
        {{{"b_raw", "raw"}, {"a_raw", "raw"}}, "a_raw"},
        {{{"keyboard", "led"}, {"panel", "raw"}}, "panel"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.chosen.toStdString());
        BacklightTree tree;
        RecordingSessionBacklight session;
        for (const Device &device : c.devices) {
            tree.addDevice(device.name, device.type, "10", "100");
        }
        BacklightBrightness brightness(session, tree.classDirectory());

        brightness.setDisplayBrightness(0.6f);

        // 0.6 of 100 is 60. The other devices must still hold the 10 they started with, which
        // shows that exactly one was written.
        for (const Device &device : c.devices) {
            EXPECT_EQ(tree.brightnessOf(device.name), device.name == c.chosen ? "60" : "10")
                << device.name.toStdString();
        }
    }
}

TEST(BacklightBrightness, WithoutADeviceReadsTheFallbackAndSetsNothing)
{
    struct Case {
        const char *what;
        std::function<void(BacklightTree &)> prepare;
    };
    const Case cases[] = {
        {"no class directory", [](BacklightTree &t) { EXPECT_TRUE(QDir(t.classDirectory()).removeRecursively()); }},
        {"empty class directory", [](BacklightTree &) {}},
        {"only a device of another type",
         [](BacklightTree &t) { t.addDevice(QStringLiteral("kbd"), "led", "1", "3"); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        BacklightTree tree;
        RecordingSessionBacklight session;
        c.prepare(tree);
        BacklightBrightness brightness(session, tree.classDirectory());

        // Setting comes before the first read, so the lookup that finds nothing happens inside the
        // setter.
        brightness.setDisplayBrightness(0.9f);

        EXPECT_FLOAT_EQ(brightness.displayBrightness(), 0.5f);
        EXPECT_THAT(session.calls, IsEmpty());
        // Just the last case adds this device; the others have no such file to look at.
        if (QFile::exists(tree.deviceFile(QStringLiteral("kbd"), QStringLiteral("brightness")))) {
            EXPECT_EQ(tree.brightnessOf(QStringLiteral("kbd")), "1");
        }
    }
}

TEST(BacklightBrightness, ValuesThatMakeNoSenseReadAsTheFallback)
{
    struct Case {
        const char *what;
        QByteArray brightness;
        QByteArray max;
        // Without a usable maximum no level can be turned into a value.
        bool settable;
    };
    // The first three cases spoil the maximum, the last three the current brightness. A current
    // value above its maximum counts as nonsense and is not held down to 1.
    const Case cases[] = {
        {"zero maximum", "0", "0", false},
        {"garbage maximum", "5", "bright", false},
        {"negative maximum", "5", "-100", false},
        {"garbage brightness", "lots", "100", true},
        {"brightness above the maximum", "150", "100", true},
        {"empty brightness", "", "100", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        BacklightTree tree;
        RecordingSessionBacklight session;
        tree.addDevice(QStringLiteral("panel"), "firmware", c.brightness, c.max);
        BacklightBrightness brightness(session, tree.classDirectory());

        EXPECT_FLOAT_EQ(brightness.displayBrightness(), 0.5f);
        brightness.setDisplayBrightness(0.5f);
        // With a maximum of 100, setting 0.5 writes 50 over even a garbage value, since the
        // current brightness is not needed for it. Without a usable maximum the file keeps what it
        // had.
        EXPECT_EQ(tree.brightnessOf(QStringLiteral("panel")), c.settable ? QByteArray("50") : c.brightness);
    }
}

TEST(BacklightBrightness, AFileThatGoesMissingReadsAsTheFallback)
{
    BacklightTree tree;
    RecordingSessionBacklight session;
    tree.addDevice(QStringLiteral("panel"), "firmware", "40", "100");
    BacklightBrightness brightness(session, tree.classDirectory());
    // This first read picks the device, so the file removed next belongs to a device already in
    // use.
    ASSERT_FLOAT_EQ(brightness.displayBrightness(), 0.4f);

    ASSERT_TRUE(QFile::remove(tree.deviceFile(QStringLiteral("panel"), QStringLiteral("max_brightness"))));

    // The earlier 0.4 must not be repeated: the maximum is read again each time and not remembered
    // from the first read.
    EXPECT_FLOAT_EQ(brightness.displayBrightness(), 0.5f);
}

TEST(BacklightBrightness, AFailedLookupIsNotRepeated)
{
    BacklightTree tree;
    RecordingSessionBacklight session;
    BacklightBrightness brightness(session, tree.classDirectory());
    // The first use finds an empty class, and that outcome is kept for the life of the object.
    ASSERT_FLOAT_EQ(brightness.displayBrightness(), 0.5f);

    tree.addDevice(QStringLiteral("panel"), "firmware", "40", "100");
    brightness.setDisplayBrightness(0.8f);

    // A repeated lookup would have found the new panel and read 0.4, or 0.8 after the set, so 0.5
    // and an unchanged file show that none took place.
    EXPECT_FLOAT_EQ(brightness.displayBrightness(), 0.5f);
    EXPECT_EQ(tree.brightnessOf(QStringLiteral("panel")), "40");
}

TEST(BacklightBrightness, TheChosenDeviceIsKept)
{
    BacklightTree tree;
    RecordingSessionBacklight session;
    tree.addDevice(QStringLiteral("panel"), "raw", "40", "100");
    BacklightBrightness brightness(session, tree.classDirectory());
    ASSERT_FLOAT_EQ(brightness.displayBrightness(), 0.4f);

    // Firmware outranks raw and would be chosen in a fresh lookup, but the first read above has
    // already settled on the panel.
    tree.addDevice(QStringLiteral("acpi_video0"), "firmware", "10", "100");
    brightness.setDisplayBrightness(0.8f);

    EXPECT_EQ(tree.brightnessOf(QStringLiteral("panel")), "80");
    EXPECT_EQ(tree.brightnessOf(QStringLiteral("acpi_video0")), "10");
}

TEST(BacklightBrightness, ADeviceThisProcessMayNotWriteIsSetThroughTheSession)
{
    BacklightTree tree;
    RecordingSessionBacklight session;
    tree.addDevice(QStringLiteral("intel_backlight"), "platform", "300", "1200");
    // Mode 0444, which stops an ordinary user but not root, who needs the guard below for it to
    // count.
    ASSERT_TRUE(QFile::setPermissions(tree.deviceFile(QStringLiteral("intel_backlight"), QStringLiteral("brightness")),
                                      QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
    BacklightBrightness brightness(session, tree.classDirectory());
    {
        // Held for the one call that needs it; the capability is back before the results are
        // checked and the tree is removed.
        const WithoutWriteOverride readOnlyEvenForRoot;
        brightness.setDisplayBrightness(0.75f);
    }

    // The session gets the device's name and a raw value, not a share: 0.75 of 1200 is 900.
    EXPECT_THAT(session.calls, ElementsAre(Pair(QStringLiteral("intel_backlight"), 900u)));
    // The file keeps its 300, so the value went to the session instead of to both.
    EXPECT_EQ(tree.brightnessOf(QStringLiteral("intel_backlight")), "300");
}

} // namespace
} // namespace quillfern::platform::backlight
