// Covers the whole screen with one window and prints, one line each, what the
// pointer and the keyboard do to it, so that a test can read from the outside
// where injected input landed on a display it cannot query (a Wayland
// compositor tells no client where the pointer is):
//
//   ready WIDTH HEIGHT        the window is on screen and can receive input
//   enter X Y | leave
//   motion X Y                window coordinates, as the compositor gave them
//   press BUTTON X Y | release BUTTON X Y     BUTTON: left, right, middle, back, forward
//   wheel DX DY               pixels where the compositor gave them, else eighths of a degree
//   key KEYS                  a key pressed, with its modifiers ("Ctrl+A", "Q", "Esc")
//   copied TEXT               Ctrl+C put the letters typed since the last copy
//                             on the clipboard, as an editor copies its
//                             selection; with nothing typed it copies nothing
//   pasted TEXT               Ctrl+V found TEXT on the clipboard
//
// Qt's merging of motion is off, so each line is one event from the
// compositor. Mutter may still merge motion, and under a flood of calls it
// takes the pointer away for a moment (leave, then enter), dropping what comes
// meanwhile: a test counts motions only to measure, and checks where a press
// lands.
#include <QClipboard>
#include <QGuiApplication>
#include <QKeySequence>
#include <QMouseEvent>
#include <QPainter>
#include <QRasterWindow>
#include <QScreen>

#include <cstdio>

namespace {

const char *buttonName(Qt::MouseButton button)
{
    switch (button) {
    case Qt::LeftButton:
        return "left";
    case Qt::RightButton:
        return "right";
    case Qt::MiddleButton:
        return "middle";
    case Qt::BackButton:
        return "back";
    case Qt::ForwardButton:
        return "forward";
    default:
        return "other";
    }
}

void printLine(const char *format, auto... values)
{
    std::printf(format, values...);
    std::putchar('\n');
    // The reader waits on each line; a buffered one would look like a lost event.
    std::fflush(stdout);
}

class PointerEventWindow : public QRasterWindow {
protected:
    void paintEvent(QPaintEvent *) override { QPainter(this).fillRect(QRect(QPoint(), size()), Qt::white); }

    void exposeEvent(QExposeEvent *event) override
    {
        QRasterWindow::exposeEvent(event);
        announceOnceFullScreen();
    }

    void resizeEvent(QResizeEvent *event) override
    {
        QRasterWindow::resizeEvent(event);
        announceOnceFullScreen();
    }

    // QWindow has no handlers of its own for these two.
    bool event(QEvent *event) override
    {
        if (event->type() == QEvent::Enter) {
            const QPointF position = static_cast<QEnterEvent *>(event)->position();
            printLine("enter %g %g", position.x(), position.y());
        } else if (event->type() == QEvent::Leave) {
            printLine("%s", "leave");
        }
        return QRasterWindow::event(event);
    }

    void mouseMoveEvent(QMouseEvent *event) override
    {
        printLine("motion %g %g", event->position().x(), event->position().y());
    }

    void mousePressEvent(QMouseEvent *event) override { printButton("press", event); }

    void mouseReleaseEvent(QMouseEvent *event) override { printButton("release", event); }

    void wheelEvent(QWheelEvent *event) override
    {
        const QPointF delta =
            event->pixelDelta().isNull() ? QPointF(event->angleDelta()) : QPointF(event->pixelDelta());
        printLine("wheel %g %g", delta.x(), delta.y());
    }

    void keyPressEvent(QKeyEvent *event) override
    {
        // Modifiers alone say nothing about where a key landed.
        if (event->key() == Qt::Key_Control || event->key() == Qt::Key_Shift || event->key() == Qt::Key_Alt
            || event->key() == Qt::Key_Meta) {
            return;
        }
        const QByteArray keys = QKeySequence(event->keyCombination()).toString(QKeySequence::PortableText).toUtf8();
        printLine("key %s", keys.constData());
        if (event->keyCombination() == QKeyCombination(Qt::ControlModifier, Qt::Key_C)) {
            copyTyped();
        } else if (event->keyCombination() == QKeyCombination(Qt::ControlModifier, Qt::Key_V)) {
            printLine("pasted %s", QGuiApplication::clipboard()->text().toUtf8().constData());
        } else if (event->modifiers() == Qt::NoModifier) {
            typed_ += event->text();
        }
    }

private:
    // The window may show at another size first; positions mean something
    // only once it covers the screen.
    void announceOnceFullScreen()
    {
        if (isExposed() && !announced_ && screen() != nullptr && size() == screen()->size()) {
            announced_ = true;
            printLine("ready %d %d", width(), height());
        }
    }

    static void printButton(const char *what, QMouseEvent *event)
    {
        printLine("%s %s %g %g", what, buttonName(event->button()), event->position().x(), event->position().y());
    }

    void copyTyped()
    {
        if (typed_.isEmpty()) {
            return;
        }
        QGuiApplication::clipboard()->setText(typed_);
        printLine("copied %s", typed_.toUtf8().constData());
        typed_.clear();
    }

    bool announced_ = false;
    QString typed_;
};

} // namespace

int main(int argc, char *argv[])
{
    QGuiApplication::setAttribute(Qt::AA_CompressHighFrequencyEvents, false);
    QGuiApplication app(argc, argv);
    PointerEventWindow window;
    window.setTitle(QStringLiteral("Quillfern pointer events"));
    window.showFullScreen();
    return QGuiApplication::exec();
}
