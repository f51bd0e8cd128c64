#include <gtest/gtest.h>

#include <QApplication>
#include <QQuickWindow>

// Tests of windows, QML and painting get a widget application on Qt's
// offscreen platform, which draws as a screen would without needing one,
// and the software scene graph that the application itself uses.
int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
