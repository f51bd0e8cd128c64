// One Qt line edit that fills the screen and prints its whole text each time
// it changes, so that a test can read from the outside what typing and
// pasting put into a Qt program on a display it cannot query:
//
//   ready          the line edit has the keyboard focus
//   text TEXT      the line edit's text after a change
#include <QApplication>
#include <QLineEdit>

#include <cstdio>

namespace {

void printLine(const QString &line)
{
    std::puts(line.toUtf8().constData());
    // The reader waits on each line; a buffered one would look like lost text.
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QLineEdit field;
    QObject::connect(&field, &QLineEdit::textChanged,
                     [](const QString &text) { printLine(QStringLiteral("text ") + text); });
    QObject::connect(&app, &QApplication::focusChanged, [&field](QWidget *, QWidget *now) {
        if (now == &field) {
            printLine(QStringLiteral("ready"));
        }
    });
    field.showFullScreen();
    return QApplication::exec();
}
