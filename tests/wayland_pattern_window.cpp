// A Wayland-native test window (Qt's Wayland platform) showing the test pattern.
//   QT_QPA_PLATFORM=wayland wayland_pattern_window W H
// Prints "ready" once its first frame is painted.
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QRasterWindow>
#include <cstdio>

static QRgb patternPixel(int x, int y)
{
    // Mirrors tests/pattern_window.cpp.
    const int r = (x * 7 + y * 3) & 0xFF;
    const int g = (x * 3 + y * 11 + ((x ^ y) & 1) * 128) & 0xFF;
    const int b = (x * 13 + y * 5) & 0xFF;
    return qRgb(r, g, b);
}

class PatternWindow : public QRasterWindow {
public:
    explicit PatternWindow(QSize size) : image_(size, QImage::Format_RGB32)
    {
        for (int y = 0; y < size.height(); ++y)
            for (int x = 0; x < size.width(); ++x)
                image_.setPixel(x, y, patternPixel(x, y));
        setTitle(QStringLiteral("wayland pattern"));
        resize(size);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter(this).drawImage(0, 0, image_);
        if (!announced_) {
            announced_ = true;
            std::printf("ready\n");
            std::fflush(stdout);
        }
    }

private:
    QImage image_;
    bool announced_ = false;
};

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s W H\n", argv[0]);
        return 2;
    }
    PatternWindow window(QSize(std::atoi(argv[1]), std::atoi(argv[2])));
    window.show();
    return app.exec();
}
