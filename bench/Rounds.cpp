// What the user pays for a copy and a save, at any screen size, each figure beside its floor
// (the least the same work costs done bare) measured in the same run. Every round runs every
// measurement once, in a shuffled order, so that a slow spell of the shared machine hits a
// command and its floor alike; the report gives medians over the rounds with the p10-p90 spread.
// Run it through tools/bench, which starts a private X server of each size.
#include "Session.h"
#include "capture/JpegImage.h"
#include "capture/UniVistrall.h"
#include "platform/files/FileWrite.h"
#include "platform/formats/ImageFiles.h"
#include "platform/x11/CaptureMemory.h"
#include "platform/x11/Clipboard.h"
#include "platform/x11/ScreenGrab.h"
#include "platform/x11/WindowSystem.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QLinearGradient>
#include <QPainter>
#include <QTemporaryDir>
#include <QTimer>
#include <QWindow>

#include <xcb/xcb.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace bench {
namespace {

// A desktop to capture, drawn to the screen's size: wallpaper, windows full of text, a chart,
// a task bar. Gradients, flat areas and antialiased text encode like a real screen. It becomes
// the root window's background, which the server itself draws again wherever the viewfinder
// leaves (a window of this process could not repaint while the copy waits for the screen).
QImage drawDesktop(QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        const qreal w = size.width(), h = size.height();
        const QRect rect(QPoint(), size);
        QLinearGradient sky(0, 0, w * 0.3, h);
        sky.setColorAt(0, QColor(24, 52, 104));
        sky.setColorAt(0.55, QColor(90, 118, 170));
        sky.setColorAt(1, QColor(236, 164, 112));
        p.fillRect(rect, sky);
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPixelSize(14);
        p.setFont(font);
        static const char* const text
            = "Durant el tercer trimestre les vendes han crescut un dotze per cent sobre les de "
              "l'any anterior, sobretot a les comarques de la costa. Els costos de transport s'han "
              "mantingut estables, tot i que el preu del combustible ha pujat lleugerament.";
        // Windows tiled over the screen, each a title bar, text and a little chart.
        const qreal cellW = 960, cellH = 540;
        int n = 0;
        for (qreal y = 20; y + 200 < h; y += cellH)
            for (qreal x = 20; x + 300 < w; x += cellW, ++n) {
                const QRectF r(x + (n % 3) * 17, y + (n % 2) * 23, cellW - 80, cellH - 80);
                p.setPen(QColor(40, 44, 52));
                p.setBrush(QColor(244, 244, 244));
                p.drawRect(r);
                QLinearGradient bar(r.topLeft(), r.topLeft() + QPointF(0, 28));
                bar.setColorAt(0, QColor::fromHsv((n * 37) % 360, 120, 200));
                bar.setColorAt(1, QColor::fromHsv((n * 37) % 360, 160, 140));
                p.fillRect(QRectF(r.left(), r.top(), r.width(), 28), bar);
                p.setPen(QColor(20, 20, 20));
                QRectF body = r.adjusted(16, 40, -16 - r.width() / 3, -16);
                for (int i = 0; i < 4; ++i) {
                    QRectF used;
                    p.drawText(body, Qt::TextWordWrap, QString::fromUtf8(text), &used);
                    body.setTop(used.bottom() + 10);
                }
                for (int i = 0; i < 8; ++i) {
                    const qreal v = 30 + ((n * 13 + i * 29) % 70);
                    const QRectF col(r.right() - r.width() / 3 + i * 32, r.bottom() - 20 - v * 3,
                                     22, v * 3);
                    p.fillRect(col, QColor::fromHsv((i * 40) % 360, 150, 210));
                }
            }
        p.fillRect(QRectF(0, h - 40, w, 40), QColor(40, 42, 48));
    }
    return image;
}

struct Setup {
    std::unique_ptr<TFormPrincipal> form;
    BareGrab bare;
    Viewfinder view;
    QRect screen;
    QRect interior;
    QTemporaryDir dir;
    int files = 0;
};
Setup* g = nullptr;

QString newFile(const char* ending)
{
    return g->dir.filePath(QStringLiteral("f%1.%2").arg(++g->files).arg(QLatin1String(ending)));
}

void setWholeScreen(bool on)
{
    if (g->form->MenuCopiarTotaLaPantalla->isChecked() != on)
        g->form->MenuCopiarTotaLaPantallaClick();
}

// ---------------------------------------------------------------------------------------------
// The measurements. Each returns its figures in ms (most one, the whole-screen copy two).

using Figures = std::map<std::string, double>;

void copyFramed(Figures& out, const char* name)
{
    setWholeScreen(false);
    const auto start = Clock::now();
    g->form->MenuCopiarALaCarpetaClick();
    out[name] = msSince(start);
    QCoreApplication::processEvents(); // the event loop runs between two clicks of a user
}

// The whole-screen command as the user meets it: the handler, and the time from the click until
// the window is back on the screen.
void copyWhole(Figures& out)
{
    setWholeScreen(true);
    const auto start = Clock::now();
    g->form->MenuCopiarALaCarpetaClick();
    out["copy_whole"] = msSince(start);
    if (!waitFormOnScreen(g->view, 5000))
        throw std::runtime_error("the viewfinder did not come back");
    out["off_screen"] = msSince(start);
    setWholeScreen(false);
}

// The off-screen floor: the window taken off and put back with nothing in between.
void hideShow(Figures& out)
{
    TFormPrincipal& f = *g->form;
    const auto start = Clock::now();
    f.hide();
    f.show();
    f.raise();
    f.activateWindow();
    if (!waitFormOnScreen(g->view, 5000))
        throw std::runtime_error("the viewfinder did not come back");
    out["floor_hide_show"] = msSince(start);
}

// Pieces of the framed copy, to show where its time goes: the interior's place (a round trip),
// the capture, the clipboard.
void framedPieces(Figures& out)
{
    auto start = Clock::now();
    const QRect r = g->form->captureRect();
    out["piece_interior_rect"] = msSince(start);
    start = Clock::now();
    QImage image = platform::captureScreen(r);
    out["piece_capture"] = msSince(start);
    start = Clock::now();
    platform::placeImageOnClipboard(image);
    out["piece_clipboard"] = msSince(start);
    image = QImage();
    QCoreApplication::processEvents();
}

// The whole-screen copy's capture and clipboard, without the hiding and the wait.
void captureWhole(Figures& out)
{
    const auto start = Clock::now();
    platform::placeImageOnClipboard(platform::captureScreen(platform::primaryScreenRect()));
    out["capture_whole"] = msSince(start);
    QCoreApplication::processEvents();
}

void floorGrab(Figures& out, const char* name, const QRect& r)
{
    const auto start = Clock::now();
    if (!g->bare.grab(r))
        throw std::runtime_error("xcb_shm_get_image failed");
    out[name] = msSince(start);
}

// The first copy after start: with no memory kept (a fresh pool), and with the memory prepared
// while the program was idle, as it is after the window first shows.
void firstCopy(Figures& out, bool prepared)
{
    platform::dropSpareCaptureMemory();
    if (prepared) {
        // Made in slices from the event loop, as after the window first shows; not timed.
        platform::prepareCaptureMemory();
        QElapsedTimer t;
        t.start();
        while (platform::captureMemoryUse().spare == 0 && t.elapsed() < 60000)
            QCoreApplication::processEvents();
        if (platform::captureMemoryUse().spare == 0)
            throw std::runtime_error("the capture memory was not prepared");
    }
    copyFramed(out, prepared ? "first_copy_prepared" : "first_copy_cold");
}

// The save command's work apart from the dialog: the copy, the read back from the clipboard,
// and after the dialog the file, as MenuDesarEnUnFitxerClick does them.
void saveCommand(Figures& out, bool jpeg)
{
    ::sync(); // no save pays for the data of another
    const QString path = newFile(jpeg ? "jpg" : "bmp");
    TFormPrincipal& f = *g->form;
    setWholeScreen(false);
    const auto start = Clock::now();
    f.MenuCopiarALaCarpetaClick();
    if (!platform::clipboardOffersImage())
        throw std::runtime_error("no image on the clipboard");
    *f.ImatgeBmp = platform::clipboardImage().convertToFormat(platform::screenImageFormat());
    if (jpeg) {
        f.ImatgeJpg->Assign(*f.ImatgeBmp);
        f.ImatgeJpg->SaveToFile(path);
    } else {
        f.saveBmp(path);
    }
    *f.ImatgeBmp = QImage();
    f.ImatgeJpg->Assign(QImage());
    out[jpeg ? "save_jpeg" : "save_bmp"] = msSince(start);
    QFile::remove(path);
    QCoreApplication::processEvents();
}

// The save floors: the bare grab, then the same bytes written once with the same flush (the
// JPEG's made by bare libjpeg-turbo from the grabbed pixels).
void floorSave(Figures& out, bool jpeg, const QImage& pixels, const QByteArray& bmpBytes)
{
    ::sync();
    const QString path = newFile(jpeg ? "jpg" : "bmp");
    const auto start = Clock::now();
    if (!g->bare.grab(g->interior))
        throw std::runtime_error("xcb_shm_get_image failed");
    QByteArray jpegBytes;
    if (jpeg)
        bareJpeg(pixels, &jpegBytes);
    if (!writeFile(path, jpeg ? jpegBytes : bmpBytes, true))
        throw std::runtime_error("cannot write the floor's file");
    out[jpeg ? "floor_save_jpeg" : "floor_save_bmp"] = msSince(start);
    QFile::remove(path);
}

struct Row {
    const char* what;
    const char* figure;
    const char* floor;
    const char* floorWhat;
};

const Row kRows[] = {
    {"Copy, framed (steady)", "copy_framed", "floor_grab_interior",
     "bare shm grab of the interior"},
    {"First copy, memory prepared", "first_copy_prepared", "copy_framed", "steady framed copy"},
    {"First copy, fresh pool", "first_copy_cold", "copy_framed", "steady framed copy"},
    {"Whole screen: capture + clipboard", "capture_whole", "floor_grab_whole",
     "bare shm grab of the screen"},
    {"Whole screen: command", "copy_whole", "floor_grab_whole", "bare shm grab of the screen"},
    {"Whole screen: viewfinder off screen", "off_screen", "floor_hide_show",
     "hide + show, nothing between"},
    {"BMP save (copy included)", "save_bmp", "floor_save_bmp", "bare grab + one write + fdatasync"},
    {"JPEG save (copy included)", "save_jpeg", "floor_save_jpeg",
     "bare grab + libjpeg + write + fdatasync"},
};

double quantile(std::vector<double> v, double q)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const double at = q * double(v.size() - 1);
    const size_t lo = size_t(at);
    const size_t hi = std::min(lo + 1, v.size() - 1);
    return v[lo] + (v[hi] - v[lo]) * (at - double(lo));
}

} // namespace

int runRounds()
{
    if (!qGuiApp->nativeInterface<QNativeInterface::QX11Application>())
        return fail("needs an X11 display (run it through tools/bench)");
    const int rounds = std::max(1, std::atoi(std::getenv("ROUNDS") ? std::getenv("ROUNDS") : "21"));

    Setup setup;
    g = &setup;
    setup.screen = platform::primaryScreenRect();
    if (!setup.dir.isValid())
        return fail("cannot make a temporary folder");
    if (const std::string why
        = setup.bare.open(size_t(setup.screen.width()) * setup.screen.height() * 4);
        !why.empty())
        return fail(why);

    if (setup.screen.topLeft() != QPoint() || platform::screenBitsPerPixel() != 32)
        return fail("needs one screen at depth 24 (run it through tools/bench)");
    setup.bare.setRootBackground(drawDesktop(setup.screen.size()));
    setup.form = std::make_unique<TFormPrincipal>();
    FormPrincipal = setup.form.get();
    setup.view = {setup.form.get(), &setup.bare};
    setup.form->show();
    if (!waitFormOnScreen(setup.view, 10000))
        return fail("the viewfinder did not come on the screen");
    pause(500);
    // A framed interior nearly as large as the screen, so that it moves as many pixels as the
    // whole-screen copy without hiding the window.
    const QSize interior(setup.screen.width() - 40, setup.screen.height() - 120);
    setup.interior = placeInterior(setup.view, setup.screen, interior, QPoint(20, 60));
    if (setup.interior.isEmpty())
        return fail("cannot give the viewfinder a large enough interior");
    pause(300);

    const QImage pixels = platform::captureScreen(setup.interior);
    const QByteArray bmpBytes = platform::encodeBmp(pixels, platform::screenBitsPerPixel());
    std::fprintf(stderr, "screen %dx%d at %d bits per pixel, interior %dx%d, %d rounds\n",
                 setup.screen.width(), setup.screen.height(), platform::screenBitsPerPixel(),
                 setup.interior.width(), setup.interior.height(), rounds);

    using Step = std::function<void(Figures&)>;
    std::vector<Step> steps{
        [](Figures& o) { copyFramed(o, "copy_framed"); },
        [](Figures& o) { floorGrab(o, "floor_grab_interior", g->interior); },
        [](Figures& o) { firstCopy(o, true); },
        [](Figures& o) { firstCopy(o, false); },
        [](Figures& o) { captureWhole(o); },
        [](Figures& o) { framedPieces(o); },
        [](Figures& o) { floorGrab(o, "floor_grab_whole", g->screen); },
        [](Figures& o) { copyWhole(o); },
        [](Figures& o) { hideShow(o); },
        [](Figures& o) { saveCommand(o, false); },
        [&](Figures& o) { floorSave(o, false, pixels, bmpBytes); },
        [](Figures& o) { saveCommand(o, true); },
        [&](Figures& o) { floorSave(o, true, pixels, bmpBytes); },
    };
    std::map<std::string, std::vector<double>> samples;
    std::map<std::string, std::vector<double>> ratios; // figure / floor within each round
    std::mt19937 shuffle(20261217);
    // One untimed round first: what the very first run of each step pays is not the steady cost.
    for (int round = -1; round < rounds; ++round) {
        std::vector<size_t> order(steps.size());
        for (size_t i = 0; i < order.size(); ++i)
            order[i] = i;
        std::shuffle(order.begin(), order.end(), shuffle);
        Figures round_;
        for (size_t i : order) {
            // A copy that follows another finds the memory the previous one left (a spare, the
            // clipboard's image), as a user's copies in a row do.
            Figures figures;
            try {
                steps[i](figures);
            } catch (const std::exception& e) {
                return fail(e.what());
            }
            if (round >= 0)
                for (const auto& [name, ms] : figures) {
                    samples[name].push_back(ms);
                    round_[name] = ms;
                }
        }
        for (const Row& row : kRows)
            if (round_.count(row.figure) && round_.count(row.floor) && round_[row.floor] > 0)
                ratios[row.figure].push_back(round_[row.figure] / round_[row.floor]);
    }

    std::printf("\nScreen %dx%d, %d rounds, medians in ms (p10-p90), interleaved:\n\n",
                setup.screen.width(), setup.screen.height(), rounds);
    std::printf("| What | Median (p10-p90) | Floor | Floor median (p10-p90) | Ratio of medians | "
                "Ratio in a round, median (p10-p90) |\n");
    std::printf("|---|---:|---|---:|---:|---:|\n");
    for (const Row& row : kRows) {
        const auto& a = samples[row.figure];
        const auto& b = samples[row.floor];
        const double ma = quantile(a, 0.5), mb = quantile(b, 0.5);
        const auto& r = ratios[row.figure];
        std::printf(
            "| %s | %.2f (%.2f-%.2f) | %s | %.2f (%.2f-%.2f) | %.2fx | %.2fx (%.2f-%.2f) |\n",
            row.what, ma, quantile(a, 0.1), quantile(a, 0.9), row.floorWhat, mb, quantile(b, 0.1),
            quantile(b, 0.9), mb > 0 ? ma / mb : 0.0, quantile(r, 0.5), quantile(r, 0.1),
            quantile(r, 0.9));
    }
    std::printf(
        "\nPieces of a framed copy: interior rectangle %.2f, capture %.2f, clipboard %.2f ms\n",
        quantile(samples["piece_interior_rect"], 0.5), quantile(samples["piece_capture"], 0.5),
        quantile(samples["piece_clipboard"], 0.5));
    const platform::CaptureMemoryUse use = platform::captureMemoryUse();
    std::printf("\nCapture memory at the end: %d spare, %d in use (the clipboard's image).\n",
                use.spare, use.inUse);
    FormPrincipal = nullptr;
    return 0;
}

} // namespace bench
