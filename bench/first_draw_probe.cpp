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
// With FIRST_DRAW_COLOUR=ff00ff and LD_PRELOAD=build/bench/libfirst-draw-probe.so,
// run `build/bin/Pelorim FILE` and `build/bin/qt-view-peer FILE` on
// /tmp/pelorim-bench-browse-jpeg/b.jpg (browse_bench makes it). Time the two in alternating pairs, under
// the same display, with any timer of whole processes.
#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QBackingStore>
#include <QColor>
#include <QImage>
#include <QTimer>
#include <QWidget>
#include <cstdlib>

namespace {

constexpr int kTolerance = 40;

bool Near(QRgb a, QRgb b) {
    return std::abs(qRed(a) - qRed(b)) <= kTolerance && std::abs(qGreen(a) - qGreen(b)) <= kTolerance &&
           std::abs(qBlue(a) - qBlue(b)) <= kTolerance;
}

bool ShowsColour(QWidget* window, QRgb colour) {
    QBackingStore* store = window->isVisible() ? window->backingStore() : nullptr;
    QPaintDevice* device = store ? store->paintDevice() : nullptr;
    if (device == nullptr || device->devType() != QInternal::Image)
        return false;
    const auto* pixels = static_cast<const QImage*>(device);
    if (pixels->isNull())
        return false;
    return Near(pixels->pixel(pixels->width() / 2, pixels->height() / 2), colour);
}

void StartProbe() {
    const QByteArray wanted = qgetenv("FIRST_DRAW_COLOUR");
    // Only a program with windows: not the viewer's decoder, which inherits the preload.
    if (wanted.isEmpty() || qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr)
        return;
    const QRgb colour = QColor::fromString(QByteArray("#" + wanted)).rgb();
    // Once the loop runs: the dispatcher exists by then.
    QTimer::singleShot(0, [colour] {
        QObject::connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock,
                         [colour] {
                             for (QWidget* window : QApplication::topLevelWidgets())
                                 if (ShowsColour(window, colour))
                                     std::_Exit(0);
                         });
        QTimer::singleShot(60000, [] { std::_Exit(3); });
    });
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(StartProbe)
