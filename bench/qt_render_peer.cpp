// The peer of pelorim-render in whole-process comparisons: Qt's own reader and
// painter as shipped, drawing a picture stretched over a surface and writing it.
//
// usage: qt-render-peer IN OUT WIDTH HEIGHT   (OUT by extension: .bmp, .ppm, .png)
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: %s IN OUT WIDTH HEIGHT\n", argv[0]);
        return 2;
    }
    QImage picture(QString::fromLocal8Bit(argv[1]));
    if (picture.isNull()) {
        std::fprintf(stderr, "cannot read %s\n", argv[1]);
        return 1;
    }
    QImage surface(std::atoi(argv[3]), std::atoi(argv[4]), QImage::Format_RGB32);
    surface.fill(QColor(240, 240, 240));
    {
        QPainter painter(&surface);
        painter.drawImage(surface.rect(), picture);
    }
    return surface.save(QString::fromLocal8Bit(argv[2])) ? 0 : 1;
}
