// Preloaded into a Qt program (LD_PRELOAD), ends it the moment its window
// first shows the picture, so that a timer of whole processes measures from
// the start to the first draw; nothing is added to the program measured.
//
// The picture's middle is one colour, given as FIRST_DRAW_COLOUR=rrggbb.
// Each time the event loop is about to wait (every paint is on screen by
// then), the middle pixel of each shown window's backing store is read; once
// one is that colour, within the rounding of codecs and scaling, the process
// exits with status 0. After a minute without it, it exits with status 3.
//
// FIRST_DRAW_THEN says what comes after the first draw, before the exit:
//   right:rrggbb  the Right key on the window (the next picture of the
//                 folder), until its middle shows that colour;
//   resize:WxH    the window resized to W x H, until it is shown at that
//                 size (a picture drawn again at a new size).
// FIRST_DRAW_MEMORY=FILE appends, at the exit, the peak resident memory in
// KiB of the program and of its child processes (the viewer's decoder) as
// "program children"; FIRST_DRAW_STEP_TIME=FILE the milliseconds from the
// key or the resize to the picture shown after it.
//
// With FIRST_DRAW_COLOUR=ff00ff and LD_PRELOAD=build/bench/libfirst-draw-probe.so,
// run `build/bin/Pelorim FILE` and `build/bin/qt-view-peer FILE` on
// /tmp/pelorim-bench-browse-jpeg/b.jpg (browse_bench makes it). Time the two in alternating pairs, under
// the same display, with any timer of whole processes.
#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QBackingStore>
#include <QColor>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QKeyEvent>
#include <QTimer>
#include <QWidget>
#include <cstdlib>
#include <unistd.h>

#include "tests/child_processes.h"

namespace {

constexpr int kTolerance = 40;

bool Near(QRgb a, QRgb b) {
    return std::abs(qRed(a) - qRed(b)) <= kTolerance && std::abs(qGreen(a) - qGreen(b)) <= kTolerance &&
           std::abs(qBlue(a) - qBlue(b)) <= kTolerance;
}

const QImage* ShownPixels(QWidget* window) {
    QBackingStore* store = window->isVisible() ? window->backingStore() : nullptr;
    QPaintDevice* device = store ? store->paintDevice() : nullptr;
    if (device == nullptr || device->devType() != QInternal::Image)
        return nullptr;
    const auto* pixels = static_cast<const QImage*>(device);
    return pixels->isNull() ? nullptr : pixels;
}

bool ShowsColour(QWidget* window, QRgb colour, QSize size = {}) {
    const QImage* pixels = ShownPixels(window);
    if (pixels == nullptr || (size.isValid() && window->size() != size))
        return false;
    return Near(pixels->pixel(pixels->width() / 2, pixels->height() / 2), colour);
}

// VmHWM of a process, in KiB.
long PeakKiB(const QString& pid) {
    QFile status("/proc/" + pid + "/status");
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    return 0;
}

QElapsedTimer& SinceStep() {
    static QElapsedTimer timer;
    return timer;
}

void ReportMemoryAndExit() {
    if (const QString times = qEnvironmentVariable("FIRST_DRAW_STEP_TIME");
        !times.isEmpty() && SinceStep().isValid()) {
        QFile out(times);
        if (out.open(QIODevice::Append))
            out.write(QString("%1\n").arg(SinceStep().nsecsElapsed() / 1e6, 0, 'f', 3).toUtf8());
    }
    const QString file = qEnvironmentVariable("FIRST_DRAW_MEMORY");
    if (!file.isEmpty()) {
        long children = 0;
        for (const pid_t child : ChildProcesses(getpid()))
            children += PeakKiB(QString::number(child));
        QFile out(file);
        if (out.open(QIODevice::Append))
            out.write(QString("%1 %2\n").arg(PeakKiB("self")).arg(children).toUtf8());
    }
    std::_Exit(0);
}

QRgb ColourOf(const QByteArray& hex) {
    return QColor::fromString(QByteArray("#" + hex)).rgb();
}

void StartProbe() {
    const QByteArray wanted = qgetenv("FIRST_DRAW_COLOUR");
    // Only a program with windows: not the viewer's decoder, which inherits the preload.
    if (wanted.isEmpty() || qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr)
        return;
    const QRgb colour = ColourOf(wanted);
    const QByteArray then = qgetenv("FIRST_DRAW_THEN");
    // Once the loop runs: the dispatcher exists by then.
    QTimer::singleShot(0, [colour, then] {
        static bool firstShown = false;
        static QRgb nextColour = colour;
        static QSize nextSize;
        QObject::connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock, [=] {
            for (QWidget* window : QApplication::topLevelWidgets()) {
                if (!firstShown) {
                    if (!ShowsColour(window, colour))
                        continue;
                    if (then.isEmpty())
                        ReportMemoryAndExit();
                    firstShown = true;
                    SinceStep().start();
                    if (then.startsWith("right:")) {
                        nextColour = ColourOf(then.mid(6));
                        QWidget* target = window->focusWidget() ? window->focusWidget() : window;
                        QCoreApplication::postEvent(target,
                                                    new QKeyEvent(QEvent::KeyPress, Qt::Key_Right, {}));
                        QCoreApplication::postEvent(target,
                                                    new QKeyEvent(QEvent::KeyRelease, Qt::Key_Right, {}));
                    } else if (then.startsWith("resize:")) {
                        const QList<QByteArray> size = then.mid(7).split('x');
                        nextSize = QSize(size.value(0).toInt(), size.value(1).toInt());
                        window->resize(nextSize);
                    }
                    return;
                }
                if (ShowsColour(window, nextColour, nextSize))
                    ReportMemoryAndExit();
            }
        });
        QTimer::singleShot(60000, [] { std::_Exit(3); });
    });
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(StartProbe)
