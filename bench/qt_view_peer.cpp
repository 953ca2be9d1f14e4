// The yardstick for the viewer's start to first draw: a minimal Qt program
// that reads a picture with QImageReader and shows it scaled over a window
// the size of the viewer's image area (first_draw_probe.cpp says when it is
// on screen).
//
// usage: qt-view-peer FILE
#include <QApplication>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QWidget>
#include <cstdio>

namespace {

class PictureWidget : public QWidget {
  public:
    explicit PictureWidget(QImage picture) : FPicture(std::move(picture)) {}

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.drawImage(rect(), FPicture);
    }

  private:
    QImage FPicture;
};

} // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FILE\n", argv[0]);
        return 2;
    }
    QImageReader reader(QString::fromLocal8Bit(argv[1]));
    QImage picture = reader.read();
    if (picture.isNull()) {
        std::fprintf(stderr, "cannot read %s: %s\n", argv[1], qPrintable(reader.errorString()));
        return 1;
    }
    PictureWidget window(std::move(picture));
    window.resize(781, 456);
    window.show();
    return application.exec();
}
