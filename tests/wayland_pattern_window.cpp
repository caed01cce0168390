// A Wayland-native test window (Qt's Wayland platform) showing the test pattern.
//   QT_QPA_PLATFORM=wayland wayland_pattern_window [--fullscreen] W H
// --fullscreen: over the desktop's panels (GNOME's top bar). Prints "ready" once it has painted
// a frame of W x H pixels.
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QRasterWindow>
#include <cstdio>
#include <cstring>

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
    explicit PatternWindow(QSize size) : wanted_(size)
    {
        setTitle(QStringLiteral("wayland pattern"));
        resize(size);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        if (image_.size() != size()) {
            image_ = QImage(size(), QImage::Format_RGB32);
            for (int y = 0; y < image_.height(); ++y)
                for (int x = 0; x < image_.width(); ++x)
                    image_.setPixel(x, y, patternPixel(x, y));
        }
        QPainter(this).drawImage(0, 0, image_);
        if (!announced_ && size() == wanted_) {
            announced_ = true;
            std::printf("ready\n");
            std::fflush(stdout);
        }
    }

private:
    QSize wanted_;
    QImage image_;
    bool announced_ = false;
};

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    const bool fullScreen = argc > 1 && std::strcmp(argv[1], "--fullscreen") == 0;
    if (fullScreen) {
        ++argv;
        --argc;
    }
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s [--fullscreen] W H\n", argv[0]);
        return 2;
    }
    PatternWindow window(QSize(std::atoi(argv[1]), std::atoi(argv[2])));
    if (fullScreen)
        window.showFullScreen();
    else
        window.show();
    return app.exec();
}
