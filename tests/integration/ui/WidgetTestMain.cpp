#include <gtest/gtest.h>

#include <QApplication>

// Without a display the xcb platform cannot start; the offscreen one lets
// the tests start and report the missing display themselves.
int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
