// The save command on a real X server: proposed names, the dialog, the files written and
// decoded by real decoders, and every failure reaching the report box.
#include "capture/UniVistrall.h"
#include "platform/Capture.h"
#include "platform/files/FileWrite.h"
#include "platform/system/Failure.h"
#include "platform/ui/FailureReport.h"
#include "platform/x11/WindowSystem.h"
#include "support/TestSupport.h"

#include <QAbstractButton>
#include <QAction>
#include <QDir>
#include <QDirIterator>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QMessageBox>
#include <QScopeGuard>
#include <QWindow>
#include <QtTest>

#include <sys/inotify.h>
#include <unistd.h>

using namespace testsupport;

namespace {

quint32 u32(const QByteArray& b, int at)
{
    return quint32(quint8(b[at])) | quint32(quint8(b[at + 1])) << 8
        | quint32(quint8(b[at + 2])) << 16 | quint32(quint8(b[at + 3])) << 24;
}
quint16 u16(const QByteArray& b, int at) { return quint16(quint8(b[at]) | quint8(b[at + 1]) << 8); }

QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

class GuiSave : public QObject {
    Q_OBJECT

    std::unique_ptr<PatternWindow> pattern;
    std::unique_ptr<TFormPrincipal> form;
    QString dir;

    // What one save command showed and how the test answered it.
    struct Seen {
        QString proposal, title, filter;
        QRect dialogFrame;
        QStringList boxes;
        bool overwriteAsked = false;
    };

    // Runs the save command; answers the dialog with `answer` (a file name in dir, or empty to
    // cancel) and every failure box with OK.
    Seen save(const QString& answer, const QString& filter = {})
    {
        Seen seen;
        QTimer watcher;
        // The dialog is answered once the window manager has framed it and the frame has
        // stayed where the program placed it for longer than the program watches it (a second).
        int steadyTicks = 0, visibleTicks = 0;
        QRect lastFrame;
        connect(&watcher, &QTimer::timeout, [&] {
            QWidget* modal = QApplication::activeModalWidget();
            if (auto* box = qobject_cast<QMessageBox*>(modal)) {
                if (!box->isVisible())
                    return;
                if (QAbstractButton* yes = box->button(QMessageBox::Yes)) {
                    seen.overwriteAsked = true; // the dialog's own question
                    yes->click();
                } else {
                    seen.boxes << box->text();
                    box->button(QMessageBox::Ok)->click();
                }
            } else if (auto* dialog = qobject_cast<QFileDialog*>(modal)) {
                const QRect frame = dialog->frameGeometry();
                const bool framed = dialog->isVisible() && frame != dialog->geometry();
                steadyTicks = framed && frame == lastFrame ? steadyTicks + 1 : 0;
                lastFrame = frame;
                // A frame that never comes to rest is answered all the same after 20 s: the
                // placement checks then say where it was.
                if (steadyTicks < 30 && ++visibleTicks < 400)
                    return;
                steadyTicks = visibleTicks = 0;
                if (!seen.proposal.isEmpty()) { // still open after an answer: give up
                    seen.boxes << QStringLiteral("dialog refused %1").arg(answer);
                    dialog->reject();
                    return;
                }
                seen.proposal = dialog->findChild<QLineEdit*>("fileNameEdit")->text();
                seen.title = dialog->windowTitle();
                seen.filter = dialog->selectedNameFilter();
                seen.dialogFrame = dialog->frameGeometry();
                if (!filter.isEmpty())
                    dialog->selectNameFilter(filter);
                if (answer.isEmpty()) {
                    dialog->reject();
                } else {
                    // As a user types it into the name field.
                    dialog->findChild<QLineEdit*>("fileNameEdit")->setText(dir + '/' + answer);
                    // Queued: the dialog may ask a question of its own, answered on a later tick.
                    QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
                }
            }
        });
        watcher.start(50);
        form->MenuDesarEnUnFitxer->trigger();
        return seen;
    }

    QImage captured() { return clipboardFromOtherProgram().convertToFormat(QImage::Format_RGB32); }

    void placeInterior(int w, int h)
    {
        for (int attempt = 0; attempt < 5; ++attempt) {
            const QRect now = form->captureRect();
            if (now.size() == QSize(w, h))
                return;
            form->resize(form->width() + w - now.width(), form->height() + h - now.height());
            QVERIFY(waitApplied(form.get()));
        }
    }

private slots:
    void initTestCase()
    {
        dir = tempDir();
        QVERIFY(showOverPattern(pattern, form));
        placeInterior(201, 97);
        QCOMPARE(form->captureRect().size(), QSize(201, 97));
    }

    // The toolkit cannot draw the dialog on a palette display: there the save command says so
    // in a failure box, writes nothing, and the program goes on (the copy still works).
    void init()
    {
        if (paletteDisplay()
            && QTest::currentTestFunction() != QByteArray("paletteDisplayRefusesTheDialog"))
            QSKIP("a palette display: the dialog cannot be drawn");
    }
    static bool paletteDisplay()
    {
        return platform::screenImageFormat() == QImage::Format_Indexed8;
    }

    void paletteDisplayRefusesTheDialog()
    {
        if (!paletteDisplay())
            QSKIP("not a palette display");
        const int before = form->Comptador;
        const Seen s = save("never.bmp");
        QCOMPARE(s.boxes, QStringList({"Canvas does not allow drawing."}));
        QVERIFY(s.proposal.isEmpty());
        QVERIFY(!QFile::exists(dir + "/never.bmp"));
        QCOMPARE(form->Comptador, before + 1);
        // The capture on the clipboard: the screen as another client reads it.
        const QRect r = form->captureRect();
        QCOMPARE(differingPixels(captured(), rootScreenshot().copy(r)), 0);
    }

    void proposalsCountThroughTheRun()
    {
        // Framed piece in the design state, then each mode and language; cancels use numbers.
        Seen s = save({});
        QCOMPARE(s.proposal, QStringLiteral("Troç de pantalla 00001"));
        QCOMPARE(s.title, QStringLiteral("Vistrall - Desar"));
        QCOMPARE(s.filter, QStringLiteral("*.bmp"));
        QVERIFY(s.boxes.isEmpty());
        // Horizontally centred on the screen with a third of the free height above it.
        const QRect screen = qApp->primaryScreen()->geometry();
        QCOMPARE(s.dialogFrame.left(), (screen.width() - s.dialogFrame.width()) / 2);
        QCOMPARE(s.dialogFrame.top(), (screen.height() - s.dialogFrame.height()) / 3);

        QCOMPARE(save({}).proposal, QStringLiteral("Troç de pantalla 00002"));
        form->MenuCastellanoClick();
        s = save({});
        QCOMPARE(s.proposal, QStringLiteral("Trozo de pantalla 00003"));
        QCOMPARE(s.title, QStringLiteral("Vistrall - Guardar"));
        form->MenuCopiarTotaLaPantallaClick();
        QCOMPARE(save({}).proposal, QStringLiteral("Pantalla entera 00004"));
        form->MenuCatalaClick();
        QCOMPARE(save({}).proposal, QStringLiteral("Pantalla sencera 00005"));
        form->MenuCopiarTotaLaPantallaClick();
        QVERIFY(form->isVisible());

        form->Comptador = 99998;
        QCOMPARE(save({}).proposal, QStringLiteral("Troç de pantalla 99999"));
        QCOMPARE(save({}).proposal, QStringLiteral("Troç de pantalla 100000"));
        form->Comptador = 5;
    }

    // The last three characters choose the format; a name that chooses none writes nothing and
    // says so, and a file already there under that name stays as it was. A name typed without
    // an extension gets the selected entry's.
    void extensionChoosesTheFormat_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QString>("written"); // the file the dialog confirmed
        QTest::addColumn<QByteArray>("magic"); // its first bytes; none: nothing saved
        QTest::addColumn<QByteArray>("before"); // a file already there under that name

        // clang-format off
        QTest::newRow(".bmp")       << "a.bmp"  << "*.bmp" << "a.bmp"  << QByteArray("BM")       << QByteArray();
        QTest::newRow(".BMP")       << "b.BMP"  << "*.jpg" << "b.BMP"  << QByteArray("BM")       << QByteArray();
        QTest::newRow(".Bmp")       << "c.Bmp"  << "*.*"   << "c.Bmp"  << QByteArray("BM")       << QByteArray();
        QTest::newRow(".xbmp")      << "d.xbmp" << "*.bmp" << "d.xbmp" << QByteArray("BM")       << QByteArray();
        QTest::newRow(".jpg")       << "e.jpg"  << "*.bmp" << "e.jpg"  << QByteArray("\xFF\xD8") << QByteArray();
        QTest::newRow(".JPG")       << "f.JPG"  << "*.jpg" << "f.JPG"  << QByteArray("\xFF\xD8") << QByteArray();
        QTest::newRow("bmp filter") << "j"      << "*.bmp" << "j.bmp"  << QByteArray("BM")       << QByteArray();
        QTest::newRow("jpg filter") << "k"      << "*.jpg" << "k.jpg"  << QByteArray("\xFF\xD8") << QByteArray();
        QTest::newRow("all files")  << "l"      << "*.*"   << "l.bmp"  << QByteArray("BM")       << QByteArray();
        QTest::newRow(".jpeg")      << "g.jpeg" << "*.jpg" << "g.jpeg" << QByteArray()           << QByteArray();
        QTest::newRow(".png")       << "h.png"  << "*.bmp" << "h.png"  << QByteArray()           << QByteArray();
        QTest::newRow(".gif")       << "i.gif"  << "*.*"   << "i.gif"  << QByteArray()           << QByteArray();
        QTest::newRow("x.")         << "m."     << "*.*"   << "m."     << QByteArray()           << QByteArray();
        QTest::newRow("own .png")   << "n.png"  << "*.*"   << "n.png"  << QByteArray()           << QByteArray("\x89PNG mine");
        // clang-format on
    }
    void extensionChoosesTheFormat()
    {
        QFETCH(QString, typed);
        QFETCH(QString, filter);
        QFETCH(QString, written);
        QFETCH(QByteArray, magic);
        QFETCH(QByteArray, before);
        const QString path = dir + '/' + written;
        if (!before.isNull()) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(before);
        }
        const QStringList listing = QDir(dir).entryList(QDir::Files | QDir::Hidden);
        const int countBefore = form->Comptador;
        const Seen s = save(typed, filter);
        QCOMPARE(form->Comptador, countBefore + 1);
        if (magic.isEmpty()) {
            QCOMPARE(s.boxes,
                     QStringList({QStringLiteral(
                                      "Nothing was saved to %1: the name must end in .bmp or .jpg.")
                                      .arg(path)}));
            QCOMPARE(s.overwriteAsked, !before.isNull());
            QCOMPARE(QDir(dir).entryList(QDir::Files | QDir::Hidden), listing);
            QCOMPARE(readAll(path), before);
        } else {
            QVERIFY(s.boxes.isEmpty());
            QCOMPARE(readAll(path).left(magic.size()), magic);
        }
        // The entry the user confirmed is the one offered next time.
        QCOMPARE(save({}).filter, filter);
    }

    void bmpFieldByField()
    {
        // The full captions of the languages chosen above take more menu-bar rows.
        placeInterior(201, 97);
        save("fields.bmp");
        const QImage capture = captured();
        QCOMPARE(capture.size(), QSize(201, 97));
        const QByteArray b = readAll(dir + "/fields.bmp");
        const int bpp = platform::screenBitsPerPixel();
        const int row = (201 * bpp + 31) / 32 * 4;
        QCOMPARE(b.left(2), QByteArray("BM"));
        QCOMPARE(u32(b, 2), quint32(54 + 97 * row));
        QCOMPARE(b.size(), 54 + 97 * row);
        QCOMPARE(u32(b, 6), 0u);
        QCOMPARE(u32(b, 10), 54u);
        QCOMPARE(u32(b, 14), 40u);
        QCOMPARE(u32(b, 18), 201u);
        QCOMPARE(u32(b, 22), 97u);
        QCOMPARE(u16(b, 26), quint16(1));
        QCOMPARE(u16(b, 28), quint16(bpp));
        QCOMPARE(u32(b, 30), 0u);
        QCOMPARE(u32(b, 34), quint32(97 * row));
        QCOMPARE(u32(b, 46), 0u);
        if (bpp == 32)
            QCOMPARE(row, 804);

        // A real decoder gets the capture back (at 16 bits, as five bits a channel).
        const QString png = dir + "/fields-decoded.png";
        int status = -1;
        run("convert", {dir + "/fields.bmp", png}, &status);
        QCOMPARE(status, 0);
        QImage expected = capture;
        if (bpp == 16) {
            for (int y = 0; y < expected.height(); ++y)
                for (int x = 0; x < expected.width(); ++x) {
                    const QRgb p = expected.pixel(x, y);
                    auto five = [](int v) { return (v >> 3) * 255 / 31; };
                    expected.setPixel(x, y, qRgb(five(qRed(p)), five(qGreen(p)), five(qBlue(p))));
                }
            const QImage decoded = QImage(png).convertToFormat(QImage::Format_RGB32);
            int far = 0;
            for (int y = 0; y < expected.height(); ++y)
                for (int x = 0; x < expected.width(); ++x) {
                    const QRgb p = expected.pixel(x, y), q = decoded.pixel(x, y);
                    far += std::abs(qRed(p) - qRed(q)) > 1 || std::abs(qGreen(p) - qGreen(q)) > 1
                        || std::abs(qBlue(p) - qBlue(q)) > 1;
                }
            QCOMPARE(far, 0);
        } else {
            QCOMPARE(differingPixels(QImage(png), expected), 0);
        }
    }

    void jpegAsCjpegMakesIt_data()
    {
        QTest::addColumn<int>("height");
        QTest::newRow("201 x 97") << 97;
        QTest::newRow("one pixel high") << 1;
    }
    void jpegAsCjpegMakesIt()
    {
        QFETCH(int, height);
        placeInterior(201, height);
        QCOMPARE(form->captureRect().height(), height);
        const bool existed = QFile::exists(dir + "/shot.jpg");
        const Seen s = save("shot.jpg", "*.jpg");
        QVERIFY(s.boxes.isEmpty());
        QCOMPARE(s.overwriteAsked, existed); // replacing a file is asked first
        const QImage capture = captured();
        QCOMPARE(capture.height(), height);
        const QString ppm = dir + "/shot.ppm", ref = dir + "/ref.jpg";
        QVERIFY(capture.convertToFormat(QImage::Format_RGB888).save(ppm, "PPM"));
        int status = -1;
        run("cjpeg", {"-quality", "100", "-baseline", "-outfile", ref, ppm}, &status);
        QCOMPARE(status, 0);
        QCOMPARE(readAll(dir + "/shot.jpg"), readAll(ref));
        // The filter chosen last is offered again, a cancel leaves it.
        QCOMPARE(save({}).filter, QStringLiteral("*.jpg"));
        QCOMPARE(save({}, "*.bmp").filter, QStringLiteral("*.jpg"));
        placeInterior(201, 97);
    }

    void cannotCreateFile()
    {
        // A read-only file in the way: it is not replaced, for root neither.
        const QString path = dir + "/taken.bmp";
        {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("old");
            QVERIFY(f.setPermissions(QFileDevice::ReadOwner | QFileDevice::ReadGroup));
        }
        const Seen s = save("taken.bmp");
        QCOMPARE(readAll(path), QByteArray("old"));
        QCOMPARE(s.boxes, QStringList({QStringLiteral("Cannot create file %1.").arg(path)}));
        // The next command works.
        const Seen next = save("after.bmp");
        QVERIFY(next.boxes.isEmpty());
        QCOMPARE(readAll(dir + "/after.bmp").left(2), QByteArray("BM"));
    }

    void failedWriteKeepsTheOldFile()
    {
        const QString path = dir + "/keep.jpg";
        {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("precious");
        }
        // A disk that takes half of what it is given.
        struct HalfSink : platform::FileSink {
            QFile file;
            explicit HalfSink(const QString& p) : file(p + ".part") {}
            bool open() override { return file.open(QIODevice::WriteOnly); }
            qint64 write(const char* d, qint64 n) override { return file.write(d, n / 2); }
            bool commit() override { return false; }
            ~HalfSink() override { file.remove(); }
        };
        platform::setFileSinkFactoryForTesting(
            [](const QString& p) { return std::make_unique<HalfSink>(p); });
        const Seen jpg = save("keep.jpg");
        const Seen bmp = save("keep.bmp");
        platform::setFileSinkFactoryForTesting(nullptr);
        QCOMPARE(jpg.boxes, QStringList({"Stream write error."}));
        QCOMPARE(bmp.boxes, QStringList({"Stream write error."}));
        QCOMPARE(readAll(path), QByteArray("precious"));
        QVERIFY(!QFile::exists(dir + "/keep.bmp"));
        QVERIFY(!QFile::exists(path + ".part"));
    }

    // The dialog shows a folder by names and kinds alone: it opens none of its files (a file
    // such as /proc/kmsg would block it), and it writes no settings file of its own while
    // keeping its history through the run.
    void dialogReadsNoFileAndWritesNone()
    {
        const QString trap = tempDir();
        const QStringList names{"picture.zzq1", "script.zzq2", "data.zzq3", "notes.txt"};
        const QList<QByteArray> contents{QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16),
                                         "#!/bin/sh\necho hi\n", "%PDF-1.4\n", "plain\n"};
        for (int i = 0; i < names.size(); ++i) {
            QFile f(trap + '/' + names[i]);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(contents[i]);
        }
        const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        QVERIFY(watch >= 0);
        const auto closeWatch = qScopeGuard([&] { ::close(watch); });
        QVERIFY(::inotify_add_watch(watch, QFile::encodeName(trap).constData(), IN_OPEN | IN_ACCESS)
                >= 0);

        // Shown on that folder until every file has its type, then cancelled.
        platform::SaveDialog dialog;
        dialog.FileName = trap + "/proposal";
        dialog.FilterIndex = 3; // "*.*": every file is listed
        QStringList typed;
        QString history;
        QTimer watcher;
        connect(&watcher, &QTimer::timeout, [&] {
            auto* fd = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            auto* model = fd ? fd->findChild<QFileSystemModel*>() : nullptr;
            if (!model || !fd->isVisible())
                return;
            typed.clear();
            for (const QString& name : names) {
                const QModelIndex index = model->index(trap + '/' + name);
                if (index.isValid() && !model->type(index).isEmpty())
                    typed << name;
            }
            if (typed.size() == names.size() || fd->property("giveUp").toBool()) {
                history = fd->history().join('|');
                fd->reject();
            }
        });
        QTimer giveUp;
        giveUp.setSingleShot(true);
        connect(&giveUp, &QTimer::timeout, [&] {
            if (auto* fd = qobject_cast<QFileDialog*>(QApplication::activeModalWidget()))
                fd->setProperty("giveUp", true);
        });
        watcher.start(50);
        giveUp.start(60000);
        QVERIFY(!dialog.Execute(form.get()));
        watcher.stop();
        QVERIFY2(typed.size() == names.size(),
                 qPrintable("the dialog showed the types of only: " + typed.join(", ")));

        QStringList opened;
        alignas(inotify_event) char buffer[4096];
        for (ssize_t n; (n = ::read(watch, buffer, sizeof buffer)) > 0;) {
            for (char* p = buffer; p < buffer + n;) {
                const auto* e = reinterpret_cast<const inotify_event*>(p);
                if (e->len > 0 && !(e->mask & IN_ISDIR))
                    opened << QString::fromLocal8Bit(e->name);
                p += sizeof(inotify_event) + e->len;
            }
        }
        opened.removeDuplicates();
        QVERIFY2(opened.isEmpty(), qPrintable("the dialog opened: " + opened.join(", ")));

        // The folder shown is in the dialog's history at the next showing of the run.
        QVERIFY(!history.isEmpty());
        QString again;
        QTimer next;
        connect(&next, &QTimer::timeout, [&] {
            if (auto* fd = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
                again = fd->history().join('|');
                fd->reject();
            }
        });
        next.start(50);
        dialog.FileName = "bare name";
        QVERIFY(!dialog.Execute(form.get()));
        QVERIFY2(again.contains(trap), qPrintable("history at the next showing: " + again));

        // Nothing of the dialog's own under the home or configuration folders.
        for (const QString& base : {QDir::homePath(), qEnvironmentVariable("XDG_CONFIG_HOME")}) {
            QDirIterator it(base, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                            QDirIterator::Subdirectories);
            while (it.hasNext()) {
                const QString found = it.next();
                QVERIFY2(!found.contains("QtProject"), qPrintable("written: " + found));
            }
        }
    }

    void zeroSizeCapture()
    {
        const int before = form->Comptador;
        form->resize(form->width(), form->menuWidget()->height());
        QVERIFY(waitApplied(form.get()));
        QVERIFY(form->captureRect().isEmpty());
        const Seen s = save("never.bmp");
        QCOMPARE(s.boxes, QStringList({"Unsupported clipboard format."}));
        QVERIFY(s.proposal.isEmpty()); // no dialog
        QCOMPARE(form->Comptador, before + 1);
        QVERIFY(!QFile::exists(dir + "/never.bmp"));
        placeInterior(201, 97);
    }
    // The copy and save commands against a screen reader of the test's own: one that fails
    // while the window is hidden for a whole-screen capture, then a screen of a single pixel.
    void fakeScreenReader()
    {
        struct Fake : platform::ScreenReader {
            QWidget* form = nullptr;
            bool fail = false;
            QList<bool> shownAtRead;
            QImage read(const QRect&) override
            {
                shownAtRead << form->isVisible();
                if (fail)
                    throw platform::Failure("Canvas does not allow drawing");
                QImage one(1, 1, QImage::Format_RGB32);
                one.fill(qRgb(255, 0, 0));
                return one;
            }
            std::unique_ptr<WindowGone> watchWindowGone(QWindow*) override
            {
                struct Gone : WindowGone {
                    void wait() override {}
                };
                return std::make_unique<Gone>();
            }
        };
        auto owned = std::make_unique<Fake>();
        Fake* fake = owned.get();
        fake->form = form.get();
        platform::setScreenReaderForTesting(std::move(owned));
        auto restore = qScopeGuard([&] {
            platform::setScreenReaderForTesting(nullptr);
            form->MenuCopiarTotaLaPantalla->setChecked(false);
        });

        form->MenuCopiarTotaLaPantalla->setChecked(true);
        fake->fail = true;
        const Seen failed = save("failed.bmp");
        QCOMPARE(failed.boxes, QStringList({"Canvas does not allow drawing."}));
        QVERIFY(failed.proposal.isEmpty()); // no dialog
        QCOMPARE(fake->shownAtRead, QList<bool>({false}));
        QVERIFY(form->isVisible()); // back on the screen
        QVERIFY(!QFile::exists(dir + "/failed.bmp"));

        fake->fail = false;
        const Seen one = save("one.bmp");
        QVERIFY(one.boxes.isEmpty());
        const QImage copied = captured();
        QCOMPARE(copied.size(), QSize(1, 1));
        QCOMPARE(copied.pixel(0, 0), qRgb(255, 0, 0));
        const QImage file(dir + "/one.bmp");
        QCOMPARE(file.size(), QSize(1, 1));
        // At 15 and 16 bits the file keeps five bits a channel.
        const QRgb red = file.pixel(0, 0);
        QCOMPARE(QList<int>({qRed(red) >> 3, qGreen(red), qBlue(red)}), QList<int>({31, 0, 0}));
    }
};

QTEST_MAIN(GuiSave)
#include "gui_save.moc"
