// Saves the test display, or a rectangle of it, as a PNG, so that tests can
// keep screenshots for review and look at pixels the way a user would see
// them.
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>

#include <cstdio>

int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    const QStringList arguments = QGuiApplication::arguments();
    if (arguments.size() != 2 && arguments.size() != 6) {
        std::fprintf(stderr, "usage: quillfern-screen-grab OUT.png [X Y WIDTH HEIGHT]\n");
        return 2;
    }
    int rectangle[4] = {0, 0, -1, -1};
    for (int i = 0; i + 2 < arguments.size(); ++i) {
        rectangle[i] = arguments.at(i + 2).toInt();
    }
    const QPixmap shot =
        QGuiApplication::primaryScreen()->grabWindow(0, rectangle[0], rectangle[1], rectangle[2], rectangle[3]);
    return !shot.isNull() && shot.save(arguments.at(1), "PNG") ? 0 : 1;
}
