// The about box on a real X server with openbox: layout, pictures, the carousel driven tick by
// tick, clicks (called and real, through the window's own hit testing), closing, placement.

#include "about/AboutTexts.h"
#include "about/Unitabout.h"
#include "platform/ui/Fonts.h"
#include "settings/BuildConfig.h"
#include "support/TestSupport.h"

#include <QDesktopServices>
#include <QFile>
#include <QFontInfo>
#include <QFrame>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTextDocument>
#include <QTimer>
#include <QWindow>
#include <QtEndian>
#include <QtTest>

#include <optional>

namespace {

// Visible relative to the parent, not on screen: this holds before the box is ever shown and keeps
// a panel's children counted while the panel itself is hidden behind the clown.
bool own(const QWidget* w) { return w->isVisibleTo(w->parentWidget()); }

// The box's visible state in one line: carousel picture, small picture, Comments, memo, panels.
QString state(const TAboutBox* b)
{
    // Collects every carousel picture currently shown; mid(5) drops the five-letter "Image"
    // prefix, so "ImageQuirvel" reads "Quirvel", and two shown at once read "Quirvel+Ombrix".
    QStringList carousel;
    for (const QLabel* l : {b->ImageQuirvel, b->ImageOmbrix, b->ImageInteligencia, b->ImageSelda})
        if (own(l))
            carousel << l->objectName().mid(5);
    // Exactly one of the two small pictures must be shown; both or neither give "small?", which no
    // expected string contains.
    QString small = own(b->ImageOrella) && !own(b->ImageOrdinador) ? "ear"
        : own(b->ImageOrdinador) && !own(b->ImageOrella)           ? "computer"
                                                                   : "small?";
    // The text alone is not enough: the motto must be right-aligned and the credits left-aligned,
    // so a right text with the wrong alignment reads "comments?".
    QString comments = "comments?";
    if (b->Comments->text() == AboutTexts::motto()
        && b->Comments->alignment() == (Qt::AlignRight | Qt::AlignTop))
        comments = "motto";
    else if (b->Comments->text() == AboutTexts::creditsText()
             && b->Comments->alignment() == (Qt::AlignLeft | Qt::AlignTop))
        comments = "credits";
    const QString memo = own(b->Memo1) ? "memo" : "-";
    // Both panels shown with the clown hidden reads "panels", the reverse reads "clown", and any
    // other mix reads "panels?".
    QString panels = "panels?";
    if (own(b->Panel1) && own(b->Panel2) && !own(b->ImagePallassoPirot))
        panels = "panels";
    else if (!own(b->Panel1) && !own(b->Panel2) && own(b->ImagePallassoPirot))
        panels = "clown";
    // At start this yields "Quirvel ear motto - panels".
    return QStringList{carousel.isEmpty() ? "none" : carousel.join('+'), small, comments, memo,
                       panels}
        .join(' ');
}

// Each handler is invoked by name, synchronously, in list order; a name with no invokable member
// fails with that name as the message.
void call(TAboutBox* b, const QStringList& handlers)
{
    for (const QString& h : handlers)
        QVERIFY2(QMetaObject::invokeMethod(b, h.toLatin1().constData(), Qt::DirectConnection),
                 qPrintable(h));
}

// "box" stands for the dialog itself; any other name is searched among its descendants by object
// name, giving null when none matches.
QWidget* control(TAboutBox* b, const QString& name)
{
    return name == "box" ? b : b->findChild<QWidget*>(name);
}

// Fields of the 14-byte BMP file header and the 40-byte info header that follows it, read from
// their fixed offsets.
struct BmpHeader {
    QByteArray magic;
    quint32 offBits, infoSize;
    qint32 width, height;
    quint16 planes, bits;
    quint32 compression, coloursUsed;
};

// A file that cannot be opened, or is shorter than 54 bytes, gives an all-zero header with empty
// magic, so every later check on it fails.
BmpHeader readBmpHeader(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QByteArray b = f.read(54);
    if (b.size() < 54)
        return {};
    // BMP fields are little-endian; width and height are read as unsigned, then reinterpreted as
    // signed, since a negative height marks a top-down image.
    auto u16 = [&](int at) { return qFromLittleEndian<quint16>(b.constData() + at); };
    auto u32 = [&](int at) { return qFromLittleEndian<quint32>(b.constData() + at); };
    // The offsets are 10 for pixel data, 14 for the info header size, 18 and 22 for width and
    // height, 26 for planes, 28 for bits per pixel, 30 for compression and 46 for colours used.
    return {b.left(2), u32(10), u32(14), qint32(u32(18)), qint32(u32(22)),
            u16(26),   u16(28), u32(30), u32(46)};
}

// The frame the window manager has put round the window, as it announces it
// (_NET_FRAME_EXTENTS); nothing until it manages the window.
std::optional<QMargins> frameExtents(const QWidget* w)
{
    // The property's values come in the standard order left, right, top, bottom.
    const QByteArray out = testsupport::xprop(w->windowHandle()->winId(), "_NET_FRAME_EXTENTS");
    const int eq = out.indexOf('=');
    if (eq < 0)
        return std::nullopt;
    const QList<QByteArray> v = out.mid(eq + 1).trimmed().split(',');
    if (v.size() != 4)
        return std::nullopt;
    // QMargins takes left, top, right, bottom, hence indices 0, 2, 1, 3: "1, 1, 22, 1" becomes
    // left 1, top 22, right 1, bottom 1.
    return QMargins(v[0].trimmed().toInt(), v[2].trimmed().toInt(), v[1].trimmed().toInt(),
                    v[3].trimmed().toInt());
}

// Shown, framed by the window manager, and its frame no longer moving nor changing: a window
// shown again may be announced unframed for a moment before its frame comes back.
QMargins waitManaged(QWidget* w)
{
    // Every sample stores the latest extents in m, so the margins returned are those seen in the
    // last sample taken.
    std::optional<QMargins> m;
    auto frame = [&] {
        m = frameExtents(w);
        const QMargins e = m.value_or(QMargins());
        // The sample joins the frame's position and size with the announced extents, so a frame
        // that moves, resizes or changes its borders all count as not yet steady.
        return QVariant::fromValue(
            QList<int>{w->frameGeometry().x(), w->frameGeometry().y(), w->frameGeometry().width(),
                       w->frameGeometry().height(), e.left(), e.top(), e.right(), e.bottom()});
    };
    // Shown first, then framed, then steady; if any wait fails, the result is empty margins, which
    // the callers' checks (a positive top, equal frames) reject.
    if (!QTest::qWaitForWindowExposed(w, testsupport::kPatienceMs)
        || !testsupport::waitUntil([&] { return bool(m = frameExtents(w)); },
                                   "the window manager to frame " + w->windowTitle())
        || !testsupport::waitSteady(frame, 300,
                                    "the frame of " + w->windowTitle() + " to stay in place"))
        return {};
    return m.value_or(QMargins());
}

// Where the client area lies when the frame round it is centred on the primary screen.
QPoint centredClient(const QWidget* w, const QMargins& frame)
{
    const QRect s = QGuiApplication::primaryScreen()->geometry();
    // The client size grown by the frame on every side is the size the window manager centres.
    const QSize outer = w->size().grownBy(frame);
    // The half-differences are floored and clamped at 0, then the frame's left and top lead from
    // the frame corner to the client. Example: a 1024 x 768 screen, a 305 x 385 box and a frame of
    // 1, 22, 1, 1 give an outer size of 307 x 408, a frame corner at (358, 180) and a client at
    // (359, 202).
    return QPoint(s.x() + std::max(0, (s.width() - outer.width()) / 2),
                  s.y() + std::max(0, (s.height() - outer.height()) / 2))
        + QPoint(frame.left(), frame.top());
}

} // namespace

// init builds a new box before each test and cleanup deletes it after, so no carousel step, panel
// or memo state leaks from one test into the next.
class GuiAbout : public QObject {
    Q_OBJECT

public slots:
    // Public so that QDesktopServices can call it by name; each link that opens a page appends its
    // address here instead of starting a browser.
    void openUrl(const QUrl& url) { opened << url; }

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void boxSettings();
    void layout_data();
    void layout();
    void stacking();
    void fonts_data();
    void fonts();
    void embeddedFacesDrawTheCredits();
    void cursors_data();
    void cursors();
    void pictures_data();
    void pictures();
    void quirvelLetsThePanelShowThrough();
    void applicationIcon();
    void texts();
    void memo();

    void timerTicks_data();
    void timerTicks();
    void tickWithNoCarouselPicture();
    void handlerClicks_data();
    void handlerClicks();
    void realClicks_data();
    void realClicks();
    void linksOpenTheWebPage();

    void closing_data();
    void closing();
    void statePersistsAcrossShowings();
    void centredFirstThenKeepsItsPlace();
    void keepsWhereTheUserDraggedIt();

private:
    TAboutBox* box = nullptr;
    QList<QUrl> opened;
    // The schemes given to QDesktopServices, kept so that cleanupTestCase can hand back exactly
    // those.
    QStringList schemes;
};

void GuiAbout::initTestCase()
{
    // Runs once before init builds any box, so the box's fonts can resolve to the installed faces.
    platform::installDesignFonts();
    // Links must not start a browser here; the handler records what they open instead.
    // A build may name no web page; then no link opens anything, on the web or elsewhere.
    schemes = QStringList{"https", "http", "file"};
    // An address with a scheme outside the three defaults gets its own handler, so it too is
    // recorded; an empty address has an empty scheme and adds none.
    const QString scheme = QUrl(AboutTexts::webAddress()).scheme();
    if (!scheme.isEmpty() && !schemes.contains(scheme))
        schemes << scheme;
    for (const QString& s : schemes)
        QDesktopServices::setUrlHandler(s, this, "openUrl");
}

void GuiAbout::cleanupTestCase()
{
    for (const QString& s : schemes)
        QDesktopServices::unsetUrlHandler(s);
}

void GuiAbout::init()
{
    opened.clear();
    // Parentless, so it is a top-level window of its own.
    box = new TAboutBox(nullptr);
}

void GuiAbout::cleanup()
{
    delete box;
    box = nullptr;
}

void GuiAbout::boxSettings()
{
    QCOMPARE(box->windowTitle(), QString("Parlant de..."));
    // Size, minimum and maximum are all equal, so the box cannot be resized.
    QCOMPARE(box->size(), QSize(305, 385));
    QCOMPARE(box->minimumSize(), QSize(305, 385));
    QCOMPARE(box->maximumSize(), QSize(305, 385));
    const Qt::WindowFlags f = box->windowFlags();
    QVERIFY(f & Qt::WindowCloseButtonHint);
    QVERIFY(!(f & Qt::WindowMinimizeButtonHint));
    QVERIFY(!(f & Qt::WindowMaximizeButtonHint));
    QVERIFY(!(f & Qt::WindowStaysOnTopHint));
    QCOMPARE(box->palette().color(QPalette::Window), QColor(192, 192, 192));
    QCOMPARE(box->Memo1->palette().color(QPalette::Base), QColor(192, 192, 192));
    QCOMPARE(box->OKButton->text(), QString("D'acord"));
    QVERIFY(box->OKButton->isDefault());
    // The timer is idle until the box is shown; closing checks that showing starts it.
    QVERIFY(!box->Timer1->isActive());
    QCOMPARE(box->Timer1->interval(), 3500);
    QCOMPARE(state(box), QString("Quirvel ear motto - panels"));
}

void GuiAbout::layout_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("parent");
    // QRect(x, y, 0, 0) is empty, which tells layout to check only the position and to compare the
    // size with sizeHint.
    QTest::addColumn<QRect>("geometry"); // an empty size: sized to its text
    QTest::addColumn<bool>("visible");
    // Rows go in the order the stacking test expects, bottom-most first within each parent.
    QTest::newRow("ImagePallassoPirot") << "ImagePallassoPirot"
                                        << "" << QRect(70, 2, 172, 338) << false;
    QTest::newRow("Panel1") << "Panel1"
                            << "" << QRect(16, 16, 273, 150) << true;
    QTest::newRow("OKButton") << "OKButton"
                              << "" << QRect(111, 352, 77, 27) << true;
    QTest::newRow("Panel2") << "Panel2"
                            << "" << QRect(16, 180, 273, 161) << true;
    QTest::newRow("ImageOrella") << "ImageOrella"
                                 << "Panel1" << QRect(12, 20, 33, 33) << true;
    QTest::newRow("ProductName") << "ProductName"
                                 << "Panel1" << QRect(80, 2, 185, 48) << true;
    QTest::newRow("Version") << "Version"
                             << "Panel1" << QRect(105, 58, 0, 0) << true;
    QTest::newRow("Copyright") << "Copyright"
                               << "Panel1" << QRect(36, 75, 0, 0) << true;
    QTest::newRow("Comments") << "Comments"
                              << "Panel1" << QRect(16, 94, 233, 52) << true;
    QTest::newRow("Bevel2") << "Bevel2"
                            << "Panel1" << QRect(8, 16, 40, 41) << true;
    QTest::newRow("ImageOrdinador") << "ImageOrdinador"
                                    << "Panel1" << QRect(12, 20, 33, 33) << false;
    QTest::newRow("ImageTitol") << "ImageTitol"
                                << "Panel1" << QRect(68, 5, 188, 52) << true;
    QTest::newRow("ImageOmbrix") << "ImageOmbrix"
                                 << "Panel2" << QRect(24, 16, 226, 131) << false;
    QTest::newRow("ImageQuirvel") << "ImageQuirvel"
                                  << "Panel2" << QRect(24, 16, 220, 112) << true;
    QTest::newRow("ImageSelda") << "ImageSelda"
                                << "Panel2" << QRect(24, 16, 226, 131) << false;
    QTest::newRow("ImageInteligencia") << "ImageInteligencia"
                                       << "Panel2" << QRect(0, 0, 273, 161) << false;
    QTest::newRow("Memo1") << "Memo1"
                           << "Panel2" << QRect(0, 0, 273, 161) << false;
}

void GuiAbout::layout()
{
    QFETCH(QString, name);
    QFETCH(QString, parent);
    QFETCH(QRect, geometry);
    QFETCH(bool, visible);
    QWidget* w = control(box, name);
    QVERIFY(w);
    // An empty parent name means a direct child of the box.
    QCOMPARE(w->parentWidget(), parent.isEmpty() ? box : control(box, parent));
    if (geometry.isEmpty()) {
        QCOMPARE(w->pos(), geometry.topLeft());
        QCOMPARE(w->size(), w->sizeHint()); // the whole text, no more
    } else {
        QCOMPARE(w->geometry(), geometry);
    }
    // Compared relative to the parent, so the answer does not depend on whether the box was shown.
    QCOMPARE(own(w), visible);
}

// Later siblings lie above earlier ones and take the clicks where they overlap.
void GuiAbout::stacking()
{
    // QObject::children keeps widgets in stacking order, raise and lower included; windows and
    // unnamed helper widgets are left out so that only the designed controls are compared.
    auto order = [](QWidget* parent) {
        QStringList names;
        for (QObject* o : parent->children())
            if (auto* w = qobject_cast<QWidget*>(o);
                w && !w->isWindow() && !w->objectName().isEmpty())
                names << w->objectName();
        return names;
    };
    // The clown is bottom-most, so it can only be seen, and only take clicks, while both panels
    // are hidden.
    QCOMPARE(order(box), QStringList({"ImagePallassoPirot", "Panel1", "OKButton", "Panel2"}));
    // ImageTitol lies last, above ProductName where the two overlap, and Bevel2 lies above
    // ImageOrella; realClicks checks both overlaps.
    QCOMPARE(order(box->Panel1),
             QStringList({"ImageOrella", "ProductName", "Version", "Copyright", "Comments",
                          "Bevel2", "ImageOrdinador", "ImageTitol"}));
    // Memo1 is topmost and covers the whole of Panel2, so once shown it hides every carousel
    // picture.
    QCOMPARE(
        order(box->Panel2),
        QStringList({"ImageOmbrix", "ImageQuirvel", "ImageSelda", "ImageInteligencia", "Memo1"}));
}

void GuiAbout::fonts_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("family");
    QTest::addColumn<int>("pixels");
    QTest::addColumn<bool>("bold");
    QTest::newRow("ProductName") << "ProductName"
                                 << "Comic Neue" << 32 << true;
    QTest::newRow("Version") << "Version"
                             << "Comic Neue" << 11 << true;
    QTest::newRow("Copyright") << "Copyright"
                               << "Comic Neue" << 12 << false;
    QTest::newRow("Comments") << "Comments"
                              << "Comic Neue" << 11 << true;
    QTest::newRow("Memo1") << "Memo1"
                           << "Comic Neue" << 13 << true;
    QTest::newRow("OKButton") << "OKButton"
                              << "DejaVu Sans" << 11 << true;
    QTest::newRow("box") << "box"
                         << "DejaVu Sans" << 13 << false;
    QTest::newRow("Panel2") << "Panel2"
                            << "DejaVu Sans" << 13 << false;
}

// The designer's faces resolve to the free look-alikes at the designed pixel sizes.
void GuiAbout::fonts()
{
    QFETCH(QString, name);
    QFETCH(QString, family);
    QFETCH(int, pixels);
    QFETCH(bool, bold);
    const QFont f = control(box, name)->font();
    // QFontInfo reports the face that was actually resolved, not just the family that was asked
    // for.
    QCOMPARE(QFontInfo(f).family(), family);
    QCOMPARE(QFontInfo(f).bold(), bold);
    // The pixel size comes from the requested font, so it must have been set in pixels.
    QCOMPARE(f.pixelSize(), pixels);
}

// Comic Neue comes with the program. Run with fontconfig pointed at a configuration without any
// Comic face (FONTCONFIG_FILE, as gui_about_own_fonts does), the credit labels still use it and
// the screen shows their text in it, not in the face fontconfig would fall back to.
void GuiAbout::embeddedFacesDrawTheCredits()
{
    // Under a restricted fontconfig file the run is only meaningful if no Comic face is installed;
    // otherwise the check could pass through the system font.
    if (qEnvironmentVariableIsSet("FONTCONFIG_FILE")) {
        const QByteArray families = testsupport::run("fc-list", {":", "family"});
        QVERIFY2(families.contains("DejaVu Sans"), families.constData());
        QVERIFY2(!families.contains("Comic"),
                 "fontconfig still offers a Comic face: the run proves nothing");
    }
    box->show();
    waitManaged(box);
    // One capture of the whole root, taken once the frame is steady, so every label is read from
    // the same frame.
    const QImage screen = testsupport::rootScreenshot();
    for (QLabel* label : {box->Copyright, box->Version}) {
        const QString name = label->objectName();
        QCOMPARE(QFontInfo(label->font()).family(), QString("Comic Neue"));
        // The label's text drawn by hand in one face, as the label draws it: black on silver.
        auto drawnIn = [&](const QString& family) {
            // Drawn the same size as the label, on the box's silver, with the label's alignment,
            // so only the face differs.
            QImage img(label->size(), QImage::Format_RGB32);
            img.fill(QColor(192, 192, 192));
            QFont f = label->font();
            f.setFamily(family);
            QPainter p(&img);
            p.setFont(f);
            p.setPen(Qt::black);
            p.drawText(img.rect(), int(label->alignment()), label->text());
            return img;
        };
        const QImage shown = screen.copy(QRect(label->mapToGlobal(QPoint(0, 0)), label->size()));
        const QImage comic = drawnIn("Comic Neue"), dejavu = drawnIn("DejaVu Sans");
        const int offComic = testsupport::differingPixels(shown, comic);
        const int offDejavu = testsupport::differingPixels(shown, dejavu);
        qInfo("%s: %d pixels differ from Comic Neue, %d from DejaVu Sans", qPrintable(name),
              offComic, offDejavu);
        // The screen must be at least four times closer to the embedded face than to the fallback:
        // 30 differing pixels against 200 passes (120 < 200), while 60 against 200 fails; a
        // negative count fails as well.
        QVERIFY2(offComic >= 0 && offComic * 4 < offDejavu, qPrintable(name));
    }
}

void GuiAbout::cursors_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("shape");
    // Held as int so both kinds of row share one column type; cursors compares the shape as int
    // too.
    const int hand = Qt::PointingHandCursor, arrow = Qt::ArrowCursor;
    for (const char* n :
         {"box", "Panel1", "OKButton", "ProductName", "Version", "Copyright", "Comments",
          "ImageTitol", "ImageOrella", "ImageOmbrix", "ImageQuirvel", "ImagePallassoPirot"})
        QTest::newRow(n) << n << hand;
    for (const char* n : {"Panel2", "ImageSelda", "ImageInteligencia"})
        QTest::newRow(n) << n << arrow;
}

void GuiAbout::cursors()
{
    QFETCH(QString, name);
    QFETCH(int, shape);
    // Compares the cursor set on the widget itself, not the one shown under the pointer.
    QCOMPARE(int(control(box, name)->cursor().shape()), shape);
}

void GuiAbout::pictures_data()
{
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("file");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<int>("bits");
    QTest::newRow("clown") << "ImagePallassoPirot"
                           << "PallassoPirot" << QSize(172, 338) << 8;
    QTest::newRow("ear") << "ImageOrella"
                         << "Orella" << QSize(39, 33) << 24;
    QTest::newRow("computer") << "ImageOrdinador"
                              << "Ordinador" << QSize(32, 32) << 24;
    QTest::newRow("title") << "ImageTitol"
                           << "Titol" << QSize(180, 50) << 8;
    QTest::newRow("brand") << "ImageOmbrix"
                           << "Ombrix" << QSize(226, 131) << 8;
    QTest::newRow("project") << "ImageQuirvel"
                             << "Quirvel" << QSize(220, 112) << 8;
    QTest::newRow("dedication") << "ImageSelda"
                                << "Selda" << QSize(150, 125) << 8;
    QTest::newRow("quotation") << "ImageInteligencia"
                               << "Inteligencia" << QSize(242, 131) << 8;
}

// Each picture is an uncompressed bottom-up BMP of the designed size and depth (8 bits: 256
// colours, palette right after the 40-byte header) and is what its control shows.
void GuiAbout::pictures()
{
    QFETCH(QString, control);
    QFETCH(QString, file);
    QFETCH(QSize, size);
    QFETCH(int, bits);
    // Read from the program's compiled-in resources, the same source the labels load from.
    const QString path = ":/about/pictures/" + file + ".bmp";
    const BmpHeader h = readBmpHeader(path);
    QCOMPARE(h.magic, QByteArray("BM"));
    QCOMPARE(h.infoSize, 40u);
    // Because the height is read signed, a top-down file (negative height) fails here, which
    // enforces the bottom-up rows.
    QCOMPARE(QSize(h.width, h.height), size);
    QCOMPARE(h.planes, quint16(1));
    QCOMPARE(int(h.bits), bits);
    QCOMPARE(h.compression, 0u);
    // A palette of 256 entries of 4 bytes follows the 54 header bytes, putting the pixels at 1078;
    // a colours-used value of 0 means the full 256.
    if (bits == 8) {
        QVERIFY(h.coloursUsed == 0 || h.coloursUsed == 256);
        QCOMPARE(h.offBits, 14u + 40u + 256u * 4u);
    } else {
        // Without a palette, the 24-bit pixels start right after the two headers.
        QCOMPARE(h.offBits, 54u);
    }
    // The leading :: reaches the helper, since the local string named control hides it.
    const auto* label = qobject_cast<QLabel*>(::control(box, control));
    QVERIFY(label);
    // The label holds the picture at its own pixel size, unscaled.
    QCOMPARE(label->pixmap().size(), size);
}

// The project emblem is drawn transparent: its white (the lower-left pixel's colour) lets the
// silver panel through, its drawing does not.
void GuiAbout::quirvelLetsThePanelShowThrough()
{
    const QImage raw(":/about/pictures/Quirvel.bmp");
    // The key colour is taken from the lower-left pixel, so that pixel is checked to be white
    // first.
    QCOMPARE(raw.pixelColor(0, raw.height() - 1), QColor(Qt::white));
    // Rendered off screen, so the box need not be shown; ImageQuirvel is the carousel picture
    // shown at start.
    const QImage panel = box->Panel2->grab().toImage();
    const QPoint origin = box->ImageQuirvel->pos();
    int keyed = 0, drawn = 0, wrong = 0;
    // Every picture pixel is compared at its place in the panel: white must show the panel's
    // silver, and any other colour must appear unchanged.
    for (int y = 0; y < raw.height(); ++y)
        for (int x = 0; x < raw.width(); ++x) {
            const QColor seen = panel.pixelColor(origin + QPoint(x, y));
            if (raw.pixelColor(x, y) == QColor(Qt::white)) {
                ++keyed;
                wrong += seen != QColor(192, 192, 192);
            } else {
                ++drawn;
                wrong += seen != raw.pixelColor(x, y);
            }
        }
    // Both kinds must be plentiful in this 220 x 112 picture, so an image that is all key or all
    // drawing cannot pass.
    QVERIFY(keyed > 1000);
    QVERIFY(drawn > 1000);
    QCOMPARE(wrong, 0);
}

// 32 x 32 in 16 colours, a 4-bit BMP.
void GuiAbout::applicationIcon()
{
    // Read from the source tree, not the resources.
    const QString path = QStringLiteral(SOURCE_DIR) + "/app/pictures/vistrall.bmp";
    const BmpHeader h = readBmpHeader(path);
    QCOMPARE(h.magic, QByteArray("BM"));
    QCOMPARE(QSize(h.width, h.height), QSize(32, 32));
    QCOMPARE(int(h.bits), 4);
    QCOMPARE(h.compression, 0u);
    // Qt's own reader must also accept this 4-bit file at its full size.
    QCOMPARE(QImage(path).size(), QSize(32, 32));
}

void GuiAbout::texts()
{
    const QString motto = AboutTexts::motto();
    // Exactly 99 characters; the final full stop is its only sentence-ending mark.
    QCOMPARE(motto.size(), 99);
    QVERIFY(motto.endsWith('.'));
    QCOMPARE(motto.count('.') + motto.count('!') + motto.count('?'), 1); // one sentence
    QVERIFY(AboutTexts::creditsText() != motto);
    QCOMPARE(box->Comments->text(), motto);
    QVERIFY(box->Comments->wordWrap());
    QVERIFY(box->ProductName->wordWrap());
    QCOMPARE(box->ProductName->alignment(), Qt::AlignCenter);
    // Motto, credit text and product name fit their fixed boxes without being cut.
    auto fits = [](const QLabel* l, const QString& text) {
        return QFontMetrics(l->font()).boundingRect(l->rect(), Qt::TextWordWrap, text).height()
            <= l->height();
    };
    QVERIFY(fits(box->Comments, motto));
    QVERIFY(fits(box->Comments, AboutTexts::creditsText()));
    QVERIFY(fits(box->ProductName, AboutTexts::productName()));
    QCOMPARE(box->ImagePallassoPirot->toolTip(), QString("Sóc el Pallasso Pirot :)"));
    // Both link labels carry the address as tooltip, which is empty in a build with none.
    QCOMPARE(box->ProductName->toolTip(), AboutTexts::webAddress());
    QCOMPARE(box->Copyright->toolTip(), AboutTexts::webAddress());
    // The maker, then the address as written when the build names one, with no separator left
    // hanging without it.
    const QString host = QUrl(AboutTexts::webAddress()).host();
    QVERIFY(box->Copyright->text().startsWith("© 2026 Arnau Vilaverd"));
    // The separator appears exactly when there is a host to follow it; anything after the host
    // does not matter here.
    QCOMPARE(box->Copyright->text().contains(" · " + host), !host.isEmpty());
    QVERIFY(!box->Copyright->text().endsWith(" ") && !box->Copyright->text().endsWith("·"));
}

// 59 lines in six blocks; separators: empty, 31 hyphens, 31 hyphens, empty after blocks 1-5, one
// empty line after block 6. Empty lines inside blocks only where each block has one.
void GuiAbout::memo()
{
    QVERIFY(box->Memo1->isReadOnly());
    // No scroll bars and wrapping at the widget's width: the width check below makes sure no line
    // ever wraps.
    QCOMPARE(box->Memo1->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    QCOMPARE(box->Memo1->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    QCOMPARE(box->Memo1->lineWrapMode(), QPlainTextEdit::WidgetWidth);
    // Every line is one block, so the block count and the split line count must agree.
    QCOMPARE(box->Memo1->document()->blockCount(), 59);
    const QStringList lines = box->Memo1->toPlainText().split('\n');
    QCOMPARE(lines.size(), 59);

    const QString rule(31, '-');
    // 38 block lines plus five 4-line separators and one final empty line: 38 + 20 + 1 = 59.
    const QList<int> sizes{5, 8, 7, 10, 5, 3};
    const QList<int> emptyAt{3, 3, 4, -1, -1, -1};
    int at = 0;
    QList<QStringList> blocks;
    for (int b = 0; b < 6; ++b) {
        const QStringList block = lines.mid(at, sizes[b]);
        for (int i = 0; i < block.size(); ++i)
            QVERIFY2(block[i].isEmpty() == (i == emptyAt[b]),
                     qPrintable(QString("block %1 line %2").arg(b + 1).arg(i)));
        blocks << block;
        at += sizes[b];
        const QStringList separator = b < 5 ? QStringList{"", rule, rule, ""} : QStringList{""};
        QCOMPARE(lines.mid(at, separator.size()), separator);
        at += separator.size();
    }
    QCOMPARE(at, 59);
    auto quoted = [](const QString& s) { return s.startsWith('"') && s.endsWith('"'); };
    auto bracketed = [](const QString& s) { return s.startsWith('(') && s.endsWith(')'); };
    QVERIFY(blocks[0][4].contains(QRegularExpression("\\(\\d{4}\\)$"))); // attribution with a date
    QVERIFY(blocks[1][5].startsWith('"') && !blocks[1][6].contains('"')
            && blocks[1][7].endsWith('"'));
    QVERIFY(quoted(blocks[2][6]));
    QVERIFY(bracketed(blocks[4][4]) && blocks[4][4].contains("Ombrix"));
    QVERIFY(bracketed(blocks[5][2]));
    // No line is wider than the memo, so none wraps into two.
    const QFontMetrics fm(box->Memo1->font());
    // The usable width is the contents width less the document margin on each side; strict <
    // leaves at least one pixel spare.
    const int room
        = box->Memo1->contentsRect().width() - 2 * int(box->Memo1->document()->documentMargin());
    for (const QString& line : lines)
        QVERIFY2(fm.horizontalAdvance(line) < room, qPrintable(line));
}

// ---------------------------------------------------------------------------------------------

void GuiAbout::timerTicks_data()
{
    QTest::addColumn<QStringList>("before");
    // The two last words of state, which no tick changes.
    QTest::addColumn<QString>("rest"); // memo and panels, unchanged by the ticks
    QTest::newRow("panels shown") << QStringList{} << "- panels";
    // The carousel goes on stepping behind the clown, because own counts Panel2's children
    // relative to the hidden Panel2.
    QTest::newRow("behind the clown") << QStringList{"Panel1Click"} << "- clown";
    QTest::newRow("behind the memo") << QStringList{"FormClick"} << "memo panels";
}

// The carousel steps Quirvel, Ombrix, Inteligencia, Selda and back; the small picture blinks,
// computer first; the motto turns into the credit text on the step Selda -> Quirvel and stays.
void GuiAbout::timerTicks()
{
    QFETCH(QStringList, before);
    QFETCH(QString, rest);
    call(box, before);
    const QStringList expected{
        "Quirvel ear motto",        "Ombrix computer motto",  "Inteligencia ear motto",
        "Selda computer motto",     "Quirvel ear credits",    "Ombrix computer credits",
        "Inteligencia ear credits", "Selda computer credits", "Quirvel ear credits",
    };
    // Entry 0 is the state before any tick; eight ticks take the carousel twice round, flip the
    // small picture each time and turn the motto into credits at tick 4.
    for (int tick = 0; tick < expected.size(); ++tick) {
        if (tick > 0)
            box->Timer1Timer();
        QCOMPARE(state(box), expected[tick] + ' ' + rest);
    }
}

void GuiAbout::tickWithNoCarouselPicture()
{
    // With the only shown carousel picture hidden, a tick brings none back, while the small
    // picture still flips to the computer and the motto stays.
    box->ImageQuirvel->hide();
    box->Timer1Timer();
    QCOMPARE(state(box), QString("none computer motto - panels"));
}

void GuiAbout::handlerClicks_data()
{
    QTest::addColumn<QStringList>("handlers");
    QTest::addColumn<QString>("expected");
    // The three clicks that walk the carousel from Quirvel to Selda.
    const QStringList toSelda{"ImageQuirvelClick", "ImageOmbrixClick", "ImageInteligenciaClick"};
    // A click on a carousel picture moves the carousel on but, unlike a tick, leaves the small
    // picture as it is.
    QTest::newRow("Quirvel") << QStringList{"ImageQuirvelClick"} << "Ombrix ear motto - panels";
    QTest::newRow("Ombrix") << QStringList{"ImageQuirvelClick", "ImageOmbrixClick"}
                            << "Inteligencia ear motto - panels";
    QTest::newRow("Inteligencia") << toSelda << "Selda ear motto - panels";
    // Leaving Selda by a click brings back Quirvel without swapping the motto for the credits.
    QTest::newRow("Selda keeps the motto")
        << toSelda + QStringList{"ImageSeldaClick"} << "Quirvel ear motto - panels";
    // The next tick steps on from Quirvel and still keeps the motto: only the timer's own step
    // from Selda to Quirvel brings the credits.
    QTest::newRow("timer after Selda click")
        << toSelda + QStringList{"ImageSeldaClick", "Timer1Timer"}
        << "Ombrix computer motto - panels";
    QTest::newRow("Comments") << QStringList{"CommentsClick"} << "Quirvel ear credits - panels";
    QTest::newRow("Comments twice")
        << QStringList{"CommentsClick", "CommentsClick"} << "Quirvel ear credits - panels";
    // A click on the box shows the memo and a second hides it; Panel2 shows it too, and the box
    // hides it after that.
    QTest::newRow("box") << QStringList{"FormClick"} << "Quirvel ear motto memo panels";
    QTest::newRow("box twice") << QStringList{"FormClick", "FormClick"}
                               << "Quirvel ear motto - panels";
    QTest::newRow("Panel2") << QStringList{"Panel2Click"} << "Quirvel ear motto memo panels";
    QTest::newRow("Panel2 then box")
        << QStringList{"Panel2Click", "FormClick"} << "Quirvel ear motto - panels";
    // Panel1, the title and the version each swap the panels for the clown; a click on the clown
    // brings the panels back.
    QTest::newRow("Panel1") << QStringList{"Panel1Click"} << "Quirvel ear motto - clown";
    QTest::newRow("ImageTitol") << QStringList{"ImageTitolClick"} << "Quirvel ear motto - clown";
    QTest::newRow("Version") << QStringList{"VersionClick"} << "Quirvel ear motto - clown";
    QTest::newRow("clown back") << QStringList{"Panel1Click", "ImagePallassoPirotClick"}
                                << "Quirvel ear motto - panels";
    // The memo can be shown while the clown is up, and is still there when the panels return.
    QTest::newRow("memo behind the clown")
        << QStringList{"Panel1Click", "FormClick"} << "Quirvel ear motto memo clown";
    QTest::newRow("memo after the clown")
        << QStringList{"Panel1Click", "FormClick", "ImagePallassoPirotClick"}
        << "Quirvel ear motto memo panels";
    // The links open the page but leave the box's state untouched.
    QTest::newRow("links") << QStringList{"CopyrightClick", "ProductNameClick"}
                           << "Quirvel ear motto - panels";
}

void GuiAbout::handlerClicks()
{
    QFETCH(QStringList, handlers);
    QFETCH(QString, expected);
    call(box, handlers);
    QCOMPARE(state(box), expected);
}

void GuiAbout::realClicks_data()
{
    QTest::addColumn<QStringList>("before");
    QTest::addColumn<QString>("target");
    QTest::addColumn<QPoint>("at"); // in the target; (-1, -1): its centre
    QTest::addColumn<QString>("expected");
    // The number of pages the click must open when the build names an address.
    QTest::addColumn<int>("links");
    const QPoint centre(-1, -1);
    const QString start = "Quirvel ear motto - panels";
    QTest::newRow("title") << QStringList{} << "ImageTitol" << centre << "Quirvel ear motto - clown"
                           << 0;
    // (50, 24) in ProductName is (130, 26) in Panel1, inside ImageTitol (68 to 255, 5 to 56),
    // which lies above it and so takes the click.
    QTest::newRow("product name under the title")
        << QStringList{} << "ProductName" << QPoint(50, 24) << "Quirvel ear motto - clown" << 0;
    // (100, 1) is (180, 3) in Panel1, above the title's top at 5, so ProductName takes the click
    // and opens the page.
    QTest::newRow("product name above the title")
        << QStringList{} << "ProductName" << QPoint(100, 1) << start << 1;
    // (180, 30) is (260, 32) in Panel1, right of the title's last column at 255.
    QTest::newRow("product name right of the title")
        << QStringList{} << "ProductName" << QPoint(180, 30) << start << 1;
    QTest::newRow("version") << QStringList{} << "Version" << centre << "Quirvel ear motto - clown"
                             << 0;
    QTest::newRow("copyright") << QStringList{} << "Copyright" << centre << start << 1;
    QTest::newRow("comments") << QStringList{} << "Comments" << centre
                              << "Quirvel ear credits - panels" << 0;
    // (265, 140) is right of Comments, which ends at x 248, so the click lands on Panel1 itself.
    QTest::newRow("Panel1 surface")
        << QStringList{} << "Panel1" << QPoint(265, 140) << "Quirvel ear motto - clown" << 0;
    // Bevel2 covers the ear and has no handler, so the click changes nothing and opens nothing.
    QTest::newRow("ear under the bevel") << QStringList{} << "ImageOrella" << centre << start << 0;
    QTest::newRow("Quirvel") << QStringList{} << "ImageQuirvel" << QPoint(2, 108)
                             << "Ombrix ear motto - panels" << 0;
    QTest::newRow("Ombrix") << QStringList{"ImageQuirvelClick"} << "ImageOmbrix" << centre
                            << "Inteligencia ear motto - panels" << 0;
    QTest::newRow("Inteligencia") << QStringList{"ImageQuirvelClick", "ImageOmbrixClick"}
                                  << "ImageInteligencia" << QPoint(3, 3)
                                  << "Selda ear motto - panels" << 0;
    // (265, 150) is right of Quirvel, which ends at x 243, so Panel2 itself takes the click and
    // shows the memo.
    QTest::newRow("Panel2 surface")
        << QStringList{} << "Panel2" << QPoint(265, 150) << "Quirvel ear motto memo panels" << 0;
    // Had the click reached the box, the memo would have been hidden again; the state shows that
    // no such click happened.
    QTest::newRow("memo takes no click")
        << QStringList{"FormClick"} << "Memo1" << centre << "Quirvel ear motto memo panels" << 0;
    QTest::newRow("box surface") << QStringList{} << "box" << QPoint(5, 5)
                                 << "Quirvel ear motto memo panels" << 0;
    // (30, 365) is below Panel2, which ends at y 340, and left of the OK button; the box's click
    // hides the memo shown before.
    QTest::newRow("box surface below the panels")
        << QStringList{"FormClick"} << "box" << QPoint(30, 365) << start << 0;
    QTest::newRow("clown") << QStringList{"Panel1Click"} << "ImagePallassoPirot" << centre << start
                           << 0;
    // With the panels hidden, (20, 200), which lies in Panel2's area, reaches the box, since the
    // clown only starts at x 70, so the memo is shown.
    QTest::newRow("box behind the clown") << QStringList{"Panel1Click"} << "box" << QPoint(20, 200)
                                          << "Quirvel ear motto memo clown" << 0;
}

// Clicks delivered to the window at a point, so the window itself decides which control
// takes them: overlaps, controls without handlers, the box's own surface.
void GuiAbout::realClicks()
{
    QFETCH(QStringList, before);
    QFETCH(QString, target);
    QFETCH(QPoint, at);
    QFETCH(QString, expected);
    QFETCH(int, links);
    box->show();
    QVERIFY(QTest::qWaitForWindowExposed(box, testsupport::kPatienceMs));
    // Stopped once shown, so no tick can change the state during the click.
    box->Timer1->stop();
    call(box, before);
    QWidget* w = control(box, target);
    QVERIFY(w && w->isVisible());
    const QPoint local = at == QPoint(-1, -1) ? w->rect().center() : at;
    QVERIFY(w->rect().contains(local));
    // Sent to the window at box coordinates, so Qt's own hit testing chooses the widget.
    QTest::mouseClick(box->windowHandle(), Qt::LeftButton, {}, w->mapTo(box, local));
    QCOMPARE(state(box), expected);
    // A build with no address opens nothing, whatever the row expects.
    QCOMPARE(opened.size(), AboutTexts::webAddress().isEmpty() ? 0 : links);
}

void GuiAbout::linksOpenTheWebPage()
{
    box->CopyrightClick();
    box->ProductNameClick();
    const QUrl address(QStringLiteral(VISTRALL_WEB_ADDRESS));
    // One page for each click, in call order, both at the build's address.
    QCOMPARE(opened, address.isEmpty() ? QList<QUrl>() : QList<QUrl>({address, address}));
}

// ---------------------------------------------------------------------------------------------

void GuiAbout::closing_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<int>("result");
    // Enter accepts because the OK button is the default button.
    QTest::newRow("OK button") << "ok" << int(QDialog::Accepted);
    QTest::newRow("Enter") << "enter" << int(QDialog::Accepted);
    QTest::newRow("Escape") << "escape" << int(QDialog::Rejected);
    QTest::newRow("close box") << "close" << int(QDialog::Rejected);
}

// Every way of closing stops the timer; the next showing starts it afresh.
void GuiAbout::closing()
{
    QFETCH(QString, how);
    QFETCH(int, result);
    box->show();
    QVERIFY(QTest::qWaitForWindowExposed(box, testsupport::kPatienceMs));
    // Keys go to the active window, so the test waits until the box is active; the OK button must
    // hold the focus.
    box->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(box, testsupport::kPatienceMs));
    QVERIFY(box->Timer1->isActive());
    QCOMPARE(box->focusWidget(), box->OKButton);
    if (how == "ok")
        QTest::mouseClick(box->windowHandle(), Qt::LeftButton, {},
                          box->OKButton->geometry().center());
    else if (how == "enter")
        QTest::keyClick(box->windowHandle(), Qt::Key_Return);
    else if (how == "escape")
        QTest::keyClick(box->windowHandle(), Qt::Key_Escape);
    else
        box->windowHandle()->close(); // what the window manager's close box asks for
    // Retried, since the box may only hide after the event loop has run.
    QTRY_VERIFY(!box->isVisible());
    QCOMPARE(box->result(), result);
    QVERIFY(!box->Timer1->isActive());
    box->show();
    // Showing the box again restarts the timer, at its designed interval.
    QVERIFY(box->Timer1->isActive());
    QCOMPARE(box->Timer1->interval(), 3500);
}

void GuiAbout::statePersistsAcrossShowings()
{
    box->show();
    waitManaged(box);
    box->Timer1->stop();
    // Two ticks take the carousel to Inteligencia and the small picture to the computer and back
    // to the ear; then credits, memo and clown.
    call(box, {"Timer1Timer", "Timer1Timer", "CommentsClick", "FormClick", "Panel1Click"});
    const QString before = state(box);
    QCOMPARE(before, QString("Inteligencia ear credits memo clown"));
    // accept only hides the box; its widgets, and their state, remain.
    box->accept();
    QVERIFY(!box->isVisible());
    box->show();
    waitManaged(box);
    QCOMPARE(state(box), before);
    box->ImagePallassoPirotClick();
    QCOMPARE(state(box), QString("Inteligencia ear credits memo panels"));
}

// The first showing, the splash's (28 pixels shorter), centres the frame on the screen; the
// next, at full height, keeps that place: 14 pixels below full-height centring.
void GuiAbout::centredFirstThenKeepsItsPlace()
{
    // From a 357-pixel splash height, centring the full 385 places the frame 14 pixels higher,
    // half the 28-pixel difference. With a 768-pixel screen and a frame of 22 above and 1 below: a
    // client at y 216 for the splash against 202 when centred at full height.
    const int h = box->height();
    box->setFixedHeight(h - 28);
    box->show();
    const QMargins frame = waitManaged(box);
    // A positive top also shows that waitManaged did not fail, since failure returns empty
    // margins.
    QVERIFY(frame.top() > 0); // a real title bar
    const QPoint splash = centredClient(box, frame);
    // Retried, as the window manager may place the window after it is exposed.
    QTRY_COMPARE(box->geometry().topLeft(), splash);
    box->hide();
    box->setFixedHeight(h);
    box->show();
    QCOMPARE(waitManaged(box), frame);
    QCOMPARE(box->size(), QSize(305, 385));
    QCOMPARE(box->geometry().topLeft(), splash);
    QCOMPARE(box->geometry().topLeft(), centredClient(box, frame) + QPoint(0, 14));
}

// A real drag of the title bar through the window manager; the next showing stays there.
void GuiAbout::keepsWhereTheUserDraggedIt()
{
    box->show();
    const QMargins frame = waitManaged(box);
    const QPoint start = box->geometry().topLeft();
    QCOMPARE(start, centredClient(box, frame));
    // Horizontally centred and halfway down the title bar, which lies frame.top() pixels above the
    // client.
    const QPoint grip(box->geometry().center().x(),
                      start.y() - frame.top() / 2); // on the title bar
    const QPoint by(-200, -120);
    auto pos = [](QPoint p) { return QStringList{QString::number(p.x()), QString::number(p.y())}; };
    // -1 until the run reports the tool's exit status.
    int status = -1;
    // The pointer is pressed, moved first by a short step and then by the full offset, with
    // pauses, and released; each --sync waits until the pointer has arrived.
    testsupport::run("xdotool",
                     QStringList{"mousemove", "--sync"} + pos(grip)
                         + QStringList{"mousedown", "1", "sleep", "0.1", "mousemove", "--sync"}
                         + pos(grip + QPoint(-20, -10))
                         + QStringList{"sleep", "0.1", "mousemove", "--sync"} + pos(grip + by)
                         + QStringList{"sleep", "0.1", "mouseup", "1"},
                     &status);
    QCOMPARE(status, 0);
    // The window follows the pointer by the same (-200, -120).
    QTRY_COMPARE(box->geometry().topLeft(), start + by);
    box->accept();
    box->show();
    waitManaged(box);
    QCOMPARE(box->geometry().topLeft(), start + by);
}

// Builds the application and runs each private slot in declaration order, calling init and cleanup
// around every test function.
QTEST_MAIN(GuiAbout)
#include "gui_about.moc"
