// The per-command runs (vistrall_bench --capture): the copy and save commands on a 1920x1080
// screen, each beside its floor: the least the same work costs when done bare (one shared-memory
// grab, one write, one libjpeg encode).
// Both run in the same process, their repetitions shuffled together, so their ratio holds on a
// busy machine even when the absolute times do not. Run it through tools/bench.
#include "Session.h"
#include "capture/JpegImage.h"
#include "capture/UniVistrall.h"
#include "platform/files/FileWrite.h"
#include "platform/formats/ImageFiles.h"
#include "platform/x11/Clipboard.h"
#include "platform/x11/ScreenGrab.h"
#include "platform/x11/WindowSystem.h"

#include <benchmark/benchmark.h>

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QProcess>
#include <QRadialGradient>
#include <QSet>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <xcb/xcb.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace bench {
namespace {

constexpr QRect kScreen(0, 0, 1920, 1080);
// The framed copy's interior: nearly the whole screen, so that it moves as many pixels as the
// whole-screen copy without hiding the window.
constexpr QSize kInterior(1900, 1000);
constexpr QPoint kInteriorAt(10, 50);

// A desktop to capture: wallpaper, icons, a text window, a chart, a task bar. Gradients, flat
// areas and antialiased text compress and convert like a real screen; noise would not.
class Desktop : public QWidget {
protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const qreal w = width(), h = height();

        QLinearGradient sky(0, 0, w * 0.3, h);
        sky.setColorAt(0, QColor(24, 52, 104));
        sky.setColorAt(0.55, QColor(90, 118, 170));
        sky.setColorAt(1, QColor(236, 164, 112));
        p.fillRect(rect(), sky);
        QRadialGradient glow(w * 0.72, h * 0.78, h * 0.55);
        glow.setColorAt(0, QColor(255, 222, 160, 180));
        glow.setColorAt(1, QColor(255, 222, 160, 0));
        p.fillRect(rect(), glow);
        QPainterPath hills(QPointF(0, h * 0.78));
        hills.cubicTo(w * 0.25, h * 0.62, w * 0.45, h * 0.9, w * 0.7, h * 0.74);
        hills.cubicTo(w * 0.85, h * 0.66, w * 0.95, h * 0.7, w, h * 0.72);
        hills.lineTo(w, h);
        hills.lineTo(0, h);
        QLinearGradient grass(0, h * 0.65, 0, h);
        grass.setColorAt(0, QColor(70, 120, 64));
        grass.setColorAt(1, QColor(22, 54, 30));
        p.fillPath(hills, grass);

        static const char* const iconNames[] = {"Documents", "Imatges", "Descàrregues", "Música",
                                                "Paperera",  "Xarxa",   "Projectes",    "Notes"};
        QFont label(QStringLiteral("DejaVu Sans"));
        label.setPixelSize(12);
        p.setFont(label);
        for (int i = 0; i < 8; ++i) {
            const QRectF icon(36, 30 + i * 112, 56, 56);
            QLinearGradient face(icon.topLeft(), icon.bottomRight());
            face.setColorAt(0, QColor::fromHsv(i * 45, 90, 250));
            face.setColorAt(1, QColor::fromHsv(i * 45, 220, 170));
            p.setPen(QPen(QColor(0, 0, 0, 90), 1));
            p.setBrush(face);
            p.drawRoundedRect(icon, 9, 9);
            const QRectF text(10, icon.bottom() + 6, 108, 18);
            p.setPen(QColor(0, 0, 0, 150));
            p.drawText(text.translated(1, 1), Qt::AlignHCenter, QString::fromUtf8(iconNames[i]));
            p.setPen(Qt::white);
            p.drawText(text, Qt::AlignHCenter, QString::fromUtf8(iconNames[i]));
        }

        drawTextWindow(p, QRectF(180, 70, 940, 700));
        drawChartWindow(p, QRectF(1010, 250, 860, 600));

        const QRectF bar(0, h - 40, w, 40);
        QLinearGradient barFill(bar.topLeft(), bar.bottomLeft());
        barFill.setColorAt(0, QColor(62, 66, 74));
        barFill.setColorAt(1, QColor(30, 32, 36));
        p.fillRect(bar, barFill);
        static const char* const tasks[] = {"Informe trimestral", "Vendes 2024", "Terminal"};
        for (int i = 0; i < 3; ++i) {
            const QRectF button(70 + i * 210, h - 35, 200, 30);
            p.setPen(QColor(110, 116, 128));
            p.setBrush(i == 0 ? QColor(84, 92, 108) : QColor(52, 56, 64));
            p.drawRoundedRect(button, 4, 4);
            p.setPen(QColor(230, 232, 236));
            p.drawText(button.adjusted(10, 0, 0, 0), Qt::AlignVCenter, QString::fromUtf8(tasks[i]));
        }
        p.drawText(QRectF(w - 120, h - 40, 110, 40), Qt::AlignCenter, QStringLiteral("12:34"));
    }

private:
    // A framed window with a title bar; returns its client area.
    static QRectF drawFrame(QPainter& p, const QRectF& r, const QString& title)
    {
        p.setPen(QPen(QColor(40, 44, 52), 1));
        p.setBrush(QColor(236, 236, 236));
        p.drawRect(r);
        const QRectF titleBar(r.left(), r.top(), r.width(), 28);
        QLinearGradient fill(titleBar.topLeft(), titleBar.bottomLeft());
        fill.setColorAt(0, QColor(88, 128, 196));
        fill.setColorAt(1, QColor(48, 84, 150));
        p.fillRect(titleBar, fill);
        QFont bold(QStringLiteral("DejaVu Sans"));
        bold.setPixelSize(13);
        bold.setBold(true);
        p.setFont(bold);
        p.setPen(Qt::white);
        p.drawText(titleBar.adjusted(10, 0, 0, 0), Qt::AlignVCenter, title);
        return r.adjusted(1, 29, -1, -1);
    }

    static void drawTextWindow(QPainter& p, const QRectF& r)
    {
        const QRectF client = drawFrame(p, r, QStringLiteral("Informe trimestral.txt"));
        p.fillRect(client.adjusted(8, 8, -8, -8), Qt::white);
        static const char* const paragraph
            = "Durant el tercer trimestre les vendes han crescut un dotze per cent sobre les de "
              "l'any anterior, sobretot a les comarques de la costa. Els costos de transport "
              "s'han mantingut estables, tot i que el preu del combustible ha pujat lleugerament. "
              "Convé revisar els contractes amb els proveïdors abans de final d'any i preparar "
              "el pressupost del proper exercici amb una previsió prudent.";
        QFont body(QStringLiteral("DejaVu Sans"));
        body.setPixelSize(14);
        p.setFont(body);
        p.setPen(QColor(20, 20, 20));
        QRectF text = client.adjusted(24, 20, -24, 0);
        for (int i = 0; i < 7; ++i) {
            QRectF bound;
            p.drawText(text, Qt::TextWordWrap, QString::fromUtf8(paragraph), &bound);
            text.setTop(bound.bottom() + 14);
        }
    }

    static void drawChartWindow(QPainter& p, const QRectF& r)
    {
        const QRectF client = drawFrame(p, r, QStringLiteral("Vendes 2024"));
        const QRectF plot = client.adjusted(60, 30, -30, -50);
        p.fillRect(client, QColor(250, 250, 252));
        QFont small(QStringLiteral("DejaVu Sans"));
        small.setPixelSize(11);
        p.setFont(small);
        for (int i = 0; i <= 5; ++i) {
            const qreal y = plot.bottom() - i * plot.height() / 5;
            p.setPen(QColor(215, 218, 224));
            p.drawLine(QPointF(plot.left(), y), QPointF(plot.right(), y));
            p.setPen(QColor(90, 90, 90));
            p.drawText(QRectF(client.left() + 4, y - 8, 50, 16), Qt::AlignRight,
                       QString::number(i * 20));
        }
        static const int values[] = {42, 55, 48, 63, 71, 58, 80, 86, 74, 90, 95, 88};
        const qreal step = plot.width() / 12;
        QPolygonF trend;
        for (int i = 0; i < 12; ++i) {
            const QRectF column(plot.left() + i * step + step * 0.18,
                                plot.bottom() - values[i] * plot.height() / 100, step * 0.64,
                                values[i] * plot.height() / 100);
            QLinearGradient fill(column.topLeft(), column.topRight());
            fill.setColorAt(0, QColor(96, 170, 220));
            fill.setColorAt(1, QColor(40, 110, 170));
            p.fillRect(column, fill);
            trend << QPointF(column.center().x(), column.top() - 12);
            p.setPen(QColor(90, 90, 90));
            p.drawText(QRectF(column.left() - 8, plot.bottom() + 8, column.width() + 16, 16),
                       Qt::AlignHCenter, QString::number(i + 1));
        }
        p.setPen(QPen(QColor(220, 90, 40), 2.5));
        p.drawPolyline(trend);
    }
};

// Writes the page cache back before a file benchmark, so that none pays for the one before.
void settleDisk() { ::sync(); }

// Everything the benchmarks share, set up once before they run.
struct Setup {
    // The desktop is another process, as on a real screen: the whole-screen copy waits for the
    // windows beneath to repaint, which a window of its own blocked event loop never would.
    QProcess desktop;
    std::unique_ptr<TFormPrincipal> form;
    BareGrab bare;
    Viewfinder view;
    QRect interior; // the framed copy's rectangle, screen coordinates
    QImage screen; // one capture of the whole screen, as the save commands get it
    QByteArray bmpBytes; // that capture as the BMP save writes it
    QTemporaryDir dir;
};
Setup* g = nullptr;

QString inDir(const char* name) { return g->dir.filePath(QString::fromLatin1(name)); }

// ---------------------------------------------------------------------------------------------
// Copy

// Whole-screen mode on, the viewfinder on the screen; false (the run skipped) when it is not.
bool enterWholeScreen(benchmark::State& state)
{
    TFormPrincipal& f = *g->form;
    if (!f.MenuCopiarTotaLaPantalla->isChecked())
        f.MenuCopiarTotaLaPantallaClick();
    if (!waitFormOnScreen(g->view, 3000)) {
        state.SkipWithError("the form is not on the screen");
        return false;
    }
    return true;
}

void copyWholeScreen(benchmark::State& state)
{
    TFormPrincipal& f = *g->form;
    if (!enterWholeScreen(state))
        return;
    double backSeconds = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        try {
            f.MenuCopiarALaCarpetaClick();
        } catch (const std::exception& e) {
            state.SkipWithError(e.what());
            break;
        }
        const auto done = Clock::now();
        state.SetIterationTime(std::chrono::duration<double>(done - start).count());
        // As for a user, the next click finds the window back on the screen; not timed.
        if (!waitFormOnScreen(g->view, 3000)) {
            state.SkipWithError("the form did not come back");
            break;
        }
        backSeconds += std::chrono::duration<double>(Clock::now() - done).count();
    }
    f.MenuCopiarTotaLaPantallaClick();
    // How long the window stays away after the command returns, until it is shown again.
    state.counters["back_ms"]
        = benchmark::Counter(backSeconds * 1000, benchmark::Counter::kAvgIterations);
}

// What the user sees: how long the viewfinder is away in a whole-screen copy, from the click
// until it is back on the screen (the settle wait, the capture, the clipboard, the mapping).
void offScreenWholeScreen(benchmark::State& state)
{
    TFormPrincipal& f = *g->form;
    if (!enterWholeScreen(state))
        return;
    for (auto _ : state) {
        const auto start = Clock::now();
        try {
            f.MenuCopiarALaCarpetaClick();
        } catch (const std::exception& e) {
            state.SkipWithError(e.what());
            break;
        }
        if (!waitFormOnScreen(g->view, 3000)) {
            state.SkipWithError("the form did not come back");
            break;
        }
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
        // The screen settles before the next click, as between two clicks of a user.
        pause(50);
    }
    f.MenuCopiarTotaLaPantallaClick();
}

void copyInterior(benchmark::State& state)
{
    TFormPrincipal& f = *g->form;
    if (f.MenuCopiarTotaLaPantalla->isChecked())
        f.MenuCopiarTotaLaPantallaClick();
    if (f.captureRect() != g->interior
        && placeInterior(g->view, kScreen, g->interior.size(), kInteriorAt).isEmpty()) {
        state.SkipWithError("the interior cannot be placed");
        return;
    }
    for (auto _ : state) {
        try {
            f.MenuCopiarALaCarpetaClick();
        } catch (const std::exception& e) {
            state.SkipWithError(e.what());
            break;
        }
        // The event loop runs between two clicks of a user.
        state.PauseTiming();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
}

void grab(benchmark::State& state, bool wholeScreen)
{
    const QRect r = wholeScreen ? kScreen : g->interior;
    for (auto _ : state) {
        if (!g->bare.grab(r)) {
            state.SkipWithError("xcb_shm_get_image failed");
            break;
        }
    }
}

// Where the copy's time goes.
void captureOnly(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(platform::captureScreen(g->interior));
}

void captureAndClipboard(benchmark::State& state)
{
    for (auto _ : state) {
        platform::placeImageOnClipboard(platform::captureScreen(g->interior));
        state.PauseTiming();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
}

// ---------------------------------------------------------------------------------------------
// BMP save

// Each save makes a new file, as the program's numbered names do. The file before is removed
// untimed: the disk does not fill up and no benchmark pays for dropping another's data.
class NewFiles {
public:
    NewFiles(benchmark::State& state, const char* stem) : state_(state), stem_(stem)
    {
        settleDisk();
    }
    ~NewFiles()
    {
        if (!last_.isEmpty())
            QFile::remove(last_); // the loop is over: nothing to pause
    }

    QString next()
    {
        if (!last_.isEmpty()) {
            state_.PauseTiming();
            QFile::remove(last_);
            state_.ResumeTiming();
        }
        last_ = inDir(stem_).arg(++count_);
        return last_;
    }

private:
    benchmark::State& state_;
    const char* stem_;
    QString last_;
    int count_ = 0;
};

// What saveBmp does.
void saveBmpTo(const QString& path, int bpp)
{
    platform::FileReplacement file(path);
    file.create();
    file.write(platform::encodeBmp(g->screen, bpp));
    file.commit();
}

void saveBmp(benchmark::State& state)
{
    NewFiles files(state, "captura-%1.bmp");
    const int bpp = platform::screenBitsPerPixel();
    for (auto _ : state) {
        try {
            saveBmpTo(files.next(), bpp);
        } catch (const std::exception& e) {
            state.SkipWithError(e.what());
            break;
        }
    }
}

// The floor: the BMP's bytes written to a new file, made to reach the disk before it returns
// with sync (where the save's time goes).
void writeBytes(benchmark::State& state, bool sync)
{
    NewFiles files(state, sync ? "sync-%1.bmp" : "floor-%1.bmp");
    for (auto _ : state) {
        if (!writeFile(files.next(), g->bmpBytes, sync)) {
            state.SkipWithError("cannot write the file");
            break;
        }
    }
}

// Where the BMP save's time goes.
void encodeBmpOnly(benchmark::State& state)
{
    const int bpp = platform::screenBitsPerPixel();
    for (auto _ : state)
        benchmark::DoNotOptimize(platform::encodeBmp(g->screen, bpp));
}

// The save over a file of the same name, which is then dropped.
void saveBmpReplacing(benchmark::State& state)
{
    settleDisk();
    const QString path = inDir("captura.bmp");
    const int bpp = platform::screenBitsPerPixel();
    for (auto _ : state) {
        try {
            saveBmpTo(path, bpp);
        } catch (const std::exception& e) {
            state.SkipWithError(e.what());
            break;
        }
    }
}

// ---------------------------------------------------------------------------------------------
// JPEG save

void saveJpeg(benchmark::State& state)
{
    NewFiles files(state, "captura-%1.jpg");
    JpegImage jpeg;
    for (auto _ : state) {
        try {
            jpeg.Assign(g->screen);
            jpeg.SaveToFile(files.next());
        } catch (const std::exception& e) {
            state.SkipWithError(e.what());
            break;
        }
    }
    state.counters["file_bytes"] = double(jpeg.Data().size());
}

void libjpegEncode(benchmark::State& state)
{
    size_t size = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(size = bareJpeg(g->screen));
    state.counters["file_bytes"] = double(size);
}

void encodeJpegOnly(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(platform::encodeJpeg(g->screen));
}

// ---------------------------------------------------------------------------------------------

struct Pair {
    const char* what;
    const char* program;
    const char* floor;
    double goal;
};

const Pair kPairs[] = {
    {"Copy, whole screen", "copy_whole_screen", "floor_grab_whole_screen", 2.0},
    {"Copy, framed interior", "copy_interior", "floor_grab_interior", 2.0},
    {"BMP save", "save_bmp", "floor_write_once", 1.2},
    {"JPEG save", "save_jpeg", "floor_libjpeg_encode", 1.2},
};

// The console table, then each command's median against its floor's.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    explicit RatioReporter(bool colour) : ConsoleReporter(colour ? OO_ColorTabular : OO_Tabular) {}

    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.error_occurred)
                continue;
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            const bool single = run.run_type == Run::RT_Iteration && run.repetitions <= 1;
            if (median || single)
                ms_[run.run_name.function_name] = run.GetAdjustedRealTime();
        }
    }

    void Finalize() override
    {
        ConsoleReporter::Finalize();
        std::ostream& out = GetOutputStream();
        out << "\nMedians, each command against its floor from the same run:\n";
        char line[256];
        for (const Pair& pair : kPairs) {
            const auto p = ms_.find(pair.program);
            const auto f = ms_.find(pair.floor);
            if (p == ms_.end() || f == ms_.end() || f->second <= 0)
                continue;
            const double ratio = p->second / f->second;
            std::snprintf(line, sizeof line,
                          "  %-22s %9.3f ms  vs %9.3f ms  = %5.2fx  (goal %.1fx: %s)\n", pair.what,
                          p->second, f->second, ratio, pair.goal,
                          ratio <= pair.goal ? "met" : "MISSED");
            out << line;
        }
    }

private:
    std::map<std::string, double> ms_;
};

} // namespace

int runDesktop()
{
    Desktop desktop;
    desktop.setWindowFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnBottomHint);
    desktop.setGeometry(kScreen);
    desktop.show();
    return QApplication::exec();
}

int runCommands(int argc, char** argv)
{
    if (!qGuiApp->nativeInterface<QNativeInterface::QX11Application>())
        return fail("needs an X11 display (run it through tools/bench)");
    if (platform::primaryScreenRect() != kScreen)
        return fail("needs a 1920x1080 screen (run it through tools/bench)");

    Setup setup;
    g = &setup;
    if (!setup.dir.isValid())
        return fail("cannot make a temporary folder");
    if (const std::string why = setup.bare.open(size_t(kScreen.width()) * kScreen.height() * 4);
        !why.empty())
        return fail(why);

    {
        xcb_connection_t* c = setup.bare.connection();
        xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(
            c, xcb_intern_atom(c, 1, 24, "_NET_SUPPORTING_WM_CHECK"), nullptr);
        xcb_get_property_reply_t* prop = atom
            ? xcb_get_property_reply(
                c, xcb_get_property(c, 0, setup.bare.root(), atom->atom, XCB_ATOM_WINDOW, 0, 1),
                nullptr)
            : nullptr;
        setup.view.managed = prop && xcb_get_property_value_length(prop) > 0;
        std::free(prop);
        std::free(atom);
    }
    setup.desktop.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--desktop")});
    if (!setup.desktop.waitForStarted())
        return fail("cannot start the desktop process");
    setup.form = std::make_unique<TFormPrincipal>();
    FormPrincipal = setup.form.get();
    setup.view.form = setup.form.get();
    setup.view.bare = &setup.bare;
    setup.form->show();
    if (!waitFormOnScreen(setup.view, 10000))
        return fail("the viewfinder did not come on the screen");
    // The desktop process has drawn once the screen shows many colours.
    for (int i = 0; i < 100; ++i) {
        const QImage shot = platform::captureScreen(kScreen);
        QSet<QRgb> seen;
        for (int y = 0; y < shot.height(); y += 7)
            for (int x = 0; x < shot.width(); x += 7)
                seen.insert(shot.pixel(x, y));
        if (seen.size() >= 1000)
            break;
        pause(100);
    }
    setup.interior = placeInterior(setup.view, kScreen, kInterior, kInteriorAt);
    if (setup.interior.isEmpty())
        return fail("cannot give the viewfinder a large enough interior");

    setup.screen = platform::captureScreen(kScreen);
    setup.bmpBytes = platform::encodeBmp(setup.screen, platform::screenBitsPerPixel());
    // A blank screen would make the encoders' work unrealistically light.
    QSet<QRgb> colours;
    for (int y = 0; y < setup.screen.height(); y += 7)
        for (int x = 0; x < setup.screen.width(); x += 7)
            colours.insert(setup.screen.pixel(x, y));
    if (colours.size() < 1000)
        return fail("the screen shows too few colours; the desktop was not drawn");
    if (const char* shot = std::getenv("VISTRALL_BENCH_SHOT"))
        setup.screen.save(QString::fromLocal8Bit(shot));
    if (bareJpeg(setup.screen) != size_t(platform::encodeJpeg(setup.screen).size()))
        std::fprintf(stderr,
                     "vistrall_bench: note: the program's JPEG and the bare one differ in size\n");
    std::fprintf(stderr,
                 "screen %dx%d at %d bits per pixel, interior %dx%d at (%d, %d), %lld distinct "
                 "colours sampled\n",
                 kScreen.width(), kScreen.height(), platform::screenBitsPerPixel(),
                 setup.interior.width(), setup.interior.height(), setup.interior.x(),
                 setup.interior.y(), static_cast<long long>(colours.size()));

    auto ms = [](benchmark::internal::Benchmark* b) {
        return b->Unit(benchmark::kMillisecond)->UseRealTime();
    };
    benchmark::RegisterBenchmark("copy_whole_screen", copyWholeScreen)
        ->Unit(benchmark::kMillisecond)
        ->UseManualTime();
    benchmark::RegisterBenchmark("offscreen_whole_screen", offScreenWholeScreen)
        ->Unit(benchmark::kMillisecond)
        ->UseManualTime();
    ms(benchmark::RegisterBenchmark("floor_grab_whole_screen", grab, true));
    ms(benchmark::RegisterBenchmark("copy_interior", copyInterior));
    ms(benchmark::RegisterBenchmark("floor_grab_interior", grab, false));
    ms(benchmark::RegisterBenchmark("piece_capture_interior", captureOnly));
    ms(benchmark::RegisterBenchmark("piece_capture_and_clipboard", captureAndClipboard));
    ms(benchmark::RegisterBenchmark("save_bmp", saveBmp));
    ms(benchmark::RegisterBenchmark("floor_write_once", writeBytes, false));
    ms(benchmark::RegisterBenchmark("piece_encode_bmp", encodeBmpOnly));
    ms(benchmark::RegisterBenchmark("piece_write_fdatasync", writeBytes, true));
    ms(benchmark::RegisterBenchmark("piece_save_bmp_replacing", saveBmpReplacing));
    ms(benchmark::RegisterBenchmark("save_jpeg", saveJpeg));
    ms(benchmark::RegisterBenchmark("floor_libjpeg_encode", libjpegEncode));
    ms(benchmark::RegisterBenchmark("piece_encode_jpeg", encodeJpegOnly));

    // Medians by default, the runs of all benchmarks shuffled together so that a slow spell of
    // the machine hits a command and its floor alike. Flags on the command line come later and win.
    std::string defaults[]
        = {"--benchmark_repetitions=9", "--benchmark_report_aggregates_only=true",
           "--benchmark_enable_random_interleaving=true"};
    std::vector<char*> args{argv[0]};
    for (std::string& flag : defaults)
        args.push_back(flag.data());
    for (int i = 1; i < argc; ++i)
        args.push_back(argv[i]);
    // Our own console reporter does not read --benchmark_color (Initialize takes it away): colour
    // only on a terminal and unless turned off.
    bool colour = isatty(STDOUT_FILENO);
    for (const char* arg : args)
        if (std::string(arg) == "--benchmark_color=false"
            || std::string(arg) == "--benchmark_color=no")
            colour = false;
    int count = int(args.size());
    benchmark::Initialize(&count, args.data());
    if (benchmark::ReportUnrecognizedArguments(count, args.data()))
        return 1;
    RatioReporter reporter(colour);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    FormPrincipal = nullptr;
    setup.desktop.kill();
    setup.desktop.waitForFinished();
    return 0;
}

} // namespace bench
