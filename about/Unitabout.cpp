/*
 * Builds the about dialog from the Controls table, wires up its clicks and its timer, and controls
 * where the box reappears. The constructor creates each row's widget in table order, and each
 * panel becomes the parent of the rows after it. It then finds the widgets by object name, stores
 * them in the member pointers and attaches handlers through onClick. Timer1 runs only while the
 * box is showing: showEvent starts it through FormShow, and done stops it through FormClose. Each
 * tick and each carousel click moves the Panel2 pictures one step through the same cycle.
 */
#include "about/Unitabout.h"

#include "about/AboutTexts.h"
#include "about/AboutWidgets.h"
#include "platform/ui/Fonts.h"
#include "platform/x11/WindowPlacement.h"

#include <QDesktopServices>
#include <QFont>
#include <QPlainTextEdit>
#include <QTimer>
#include <QUrl>

#include <iterator>

using namespace AboutWidgets;

// The program entry sets this pointer. The destructor clears it only if it still points to this
// box.
TAboutBox* AboutBox = nullptr;

// Resources of a static library are linked in only when something refers to them.
static void loadResources()
{
    // Guards Q_INIT_RESOURCE so it runs at most once per process, however many boxes are built.
    static bool done = false;
    if (!done) {
        done = true;
        Q_INIT_RESOURCE(about);
    }
}

namespace {

// Sizes are set in pixels rather than points, to match the table's 96-dpi geometry.
QFont face(const char* family, int pixels, bool bold)
{
    QFont f(QString::fromLatin1(family));
    f.setPixelSize(pixels);
    f.setBold(bold);
    return f;
}

// A control's own visibility, whatever its parent's: the carousel keeps turning behind the clown.
bool ownVisible(const QWidget* w) { return w->isVisibleTo(w->parentWidget()); }

// A picture that cannot be loaded gives a null pixmap, and its label shows nothing.
QPixmap picture(const QString& name)
{
    return QPixmap(QStringLiteral(":/about/pictures/") + name + QStringLiteral(".bmp"));
}

// The controls of the box, made back to front in this order, each in its parent. Geometry in
// pixels at 96 dpi. A picture's file is its name without "Image".
enum class Kind { Picture, Label, Panel, RaisedBevel, Button, Memo };
// These values index parents[] in the constructor, so Box, Panel1 and Panel2 must stay in slots 0,
// 1 and 2.
enum class In { Box, Panel1, Panel2 };
enum class Fit { None, Content }; // Content: the size of its picture or text
enum class Hand { Inherit, Pointing, Arrow };

// One row of the table. A null face keeps the inherited font, an invalid colour keeps the palette,
// and a null text or hint sets no text or tooltip.
struct Control {
    const char* name;
    Kind kind;
    In parent;
    QRect geometry;
    const char* face;
    int pixels;
    bool bold;
    QColor colour;
    Qt::Alignment align;
    Fit fit;
    Hand cursor;
    // The initial visibility, set before the box is shown. The timer and the clicks later read it
    // back through ownVisible.
    bool shown;
    // Function pointers, so each string is built only when its control is made.
    QString (*text)();
    QString (*hint)();
};

constexpr Qt::Alignment TopLeft = Qt::AlignLeft | Qt::AlignTop;
const QColor Green(0, 128, 0);
const QColor Black(Qt::black);

// clang-format off
const Control Controls[] = {
//   name                  kind               parent      x    y    w    h   face             px  bold   colour  alignment                      fit           cursor          shown  text                     hint
    {"ImagePallassoPirot", Kind::Picture,     In::Box,    {70,   2, 172, 338}, nullptr,          0, false, {},     TopLeft,                       Fit::Content, Hand::Inherit,  false, nullptr,                 AboutTexts::clownHint},
    {"Panel1",             Kind::Panel,       In::Box,    {16,  16, 273, 150}, nullptr,          0, false, {},     {},                            Fit::None,    Hand::Pointing, true,  nullptr,                 nullptr},
    {"OKButton",           Kind::Button,      In::Box,    {111, 352, 77,  27}, "MS Sans Serif", 11, true,  {},     {},                            Fit::None,    Hand::Pointing, true,  AboutTexts::okCaption,   nullptr},
    {"Panel2",             Kind::Panel,       In::Box,    {16, 180, 273, 161}, "System",        13, false, {},     {},                            Fit::None,    Hand::Arrow,    true,  nullptr,                 nullptr},
    {"ImageOrella",        Kind::Picture,     In::Panel1, {12,  20,  33,  33}, nullptr,          0, false, {},     TopLeft,                       Fit::None,    Hand::Inherit,  true,  nullptr,                 nullptr},
    {"ProductName",        Kind::Label,       In::Panel1, {80,   2, 185,  48}, "Comic Sans MS", 32, true,  Green,  Qt::AlignCenter,               Fit::None,    Hand::Pointing, true,  AboutTexts::productName, AboutTexts::brandHint},
    {"Version",            Kind::Label,       In::Panel1, {105, 58, 129,  16}, "Comic Sans MS", 11, true,  Black,  TopLeft,                       Fit::Content, Hand::Inherit,  true,  AboutTexts::version,     nullptr},
    {"Copyright",          Kind::Label,       In::Panel1, {36,  75, 213,  17}, "Comic Sans MS", 12, false, Black,  TopLeft,                       Fit::Content, Hand::Pointing, true,  AboutTexts::copyright,   AboutTexts::makerHint},
    {"Comments",           Kind::Label,       In::Panel1, {16,  94, 233,  52}, "Comic Sans MS", 11, true,  ShadowGrey, Qt::AlignRight | Qt::AlignTop, Fit::None,    Hand::Pointing, true,  AboutTexts::motto,       nullptr},
    {"Bevel2",             Kind::RaisedBevel, In::Panel1, {8,   16,  40,  41}, nullptr,          0, false, {},     {},                            Fit::None,    Hand::Inherit,  true,  nullptr,                 nullptr},
    {"ImageOrdinador",     Kind::Picture,     In::Panel1, {12,  20,  33,  33}, nullptr,          0, false, {},     TopLeft,                       Fit::None,    Hand::Inherit,  false, nullptr,                 nullptr},
    {"ImageTitol",         Kind::Picture,     In::Panel1, {68,   5, 188,  52}, nullptr,          0, false, {},     TopLeft,                       Fit::None,    Hand::Inherit,  true,  nullptr,                 nullptr},
    {"ImageOmbrix",        Kind::Picture,     In::Panel2, {24,  16, 226, 131}, nullptr,          0, false, {},     TopLeft,                       Fit::Content, Hand::Pointing, false, nullptr,                 nullptr},
    {"ImageQuirvel",       Kind::Picture,     In::Panel2, {24,  16, 220, 112}, nullptr,          0, false, {},     TopLeft,                       Fit::Content, Hand::Pointing, true,  nullptr,                 nullptr},
    {"ImageSelda",         Kind::Picture,     In::Panel2, {24,  16, 226, 131}, nullptr,          0, false, {},     Qt::AlignCenter,               Fit::None,    Hand::Inherit,  false, nullptr,                 nullptr},
    {"ImageInteligencia",  Kind::Picture,     In::Panel2, {0,    0, 273, 161}, nullptr,          0, false, {},     Qt::AlignCenter,               Fit::None,    Hand::Inherit,  false, nullptr,                 nullptr},
    {"Memo1",              Kind::Memo,        In::Panel2, {0,    0, 273, 161}, "Comic Sans MS", 13, true,  Black,  {},                            Fit::None,    Hand::Inherit,  false, nullptr,                 nullptr},
};
// clang-format on

// The squirrel is drawn transparent: the colour of its lower-left pixel lets the panel show
// through.
QPixmap withLowerLeftTransparent(QPixmap p)
{
    if (!p.isNull()) {
        // The key is the pixel at (0, h - 1) for a picture of height h. Every pixel of exactly
        // that colour becomes transparent, wherever it lies in the picture.
        const QColor key = p.toImage().pixelColor(0, p.height() - 1);
        p.setMask(p.createMaskFromColor(key, Qt::MaskInColor));
    }
    return p;
}

// Creates one widget for a row and applies the settings common to all kinds in a fixed order. The
// text is set before Fit::Content resizes the widget, so adjustSize measures the real text.
QWidget* makeControl(const Control& c, QWidget* parent)
{
    QWidget* w = nullptr;
    switch (c.kind) {
    case Kind::Picture: {
        auto* l = new ClickableLabel(parent);
        // Dropping the first five characters removes "Image". For example, ImageQuirvel becomes
        // Quirvel, which loads :/about/pictures/Quirvel.bmp.
        const QString file = QLatin1String(c.name).mid(5);
        QPixmap p = picture(file);
        // Only this picture gets its key colour made transparent.
        if (file == QLatin1String("Quirvel"))
            p = withLowerLeftTransparent(p);
        l->setPixmap(p);
        l->setAlignment(c.align);
        w = l;
        break;
    }
    case Kind::Label: {
        auto* l = new ClickableLabel(parent);
        l->setTextFormat(Qt::PlainText);
        l->setAlignment(c.align);
        // The big and the long texts wrap inside their fixed rectangles.
        l->setWordWrap(c.fit == Fit::None);
        w = l;
        break;
    }
    case Kind::Panel:
    case Kind::RaisedBevel:
        // Panels and the small picture box share one class. Only the RaisedBevel kind is drawn
        // raised.
        w = new Bevel(parent, c.kind == Kind::RaisedBevel);
        break;
    case Kind::Button: {
        auto* b = new OkButton(parent);
        // As the default button, it is pressed by Enter anywhere in the dialog.
        b->setDefault(true);
        w = b;
        break;
    }
    case Kind::Memo: {
        auto* m = new QPlainTextEdit(parent);
        m->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m->setLineWrapMode(QPlainTextEdit::WidgetWidth);
        // Lines longer than the memo's width wrap at its edge, and no scroll bars are shown.
        m->setPlainText(AboutTexts::memoLines().join(QLatin1Char('\n')));
        QPalette p = m->palette();
        p.setColor(QPalette::Base, SilverGrey);
        p.setColor(QPalette::Text, Black);
        m->setPalette(p);
        w = m;
        break;
    }
    }
    w->setObjectName(QLatin1String(c.name));
    w->setGeometry(c.geometry);
    if (c.face)
        w->setFont(face(c.face, c.pixels, c.bold));
    // The colour is applied only to labels. The memo's black text comes from its own palette
    // instead.
    if (c.colour.isValid() && c.kind == Kind::Label) {
        QPalette p = w->palette();
        p.setColor(QPalette::WindowText, c.colour);
        w->setPalette(p);
    }
    // QLabel covers ClickableLabel, which derives from it, and QPushButton covers OkButton. Other
    // kinds ignore a text function.
    if (c.text) {
        if (auto* l = qobject_cast<QLabel*>(w))
            l->setText(c.text());
        else if (auto* b = qobject_cast<QPushButton*>(w))
            b->setText(c.text());
    }
    // Only the top-left corner of the table's rectangle then counts. A picture takes the size of
    // its pixmap; a label, or a picture whose file did not load, shrinks to its content through
    // adjustSize.
    if (c.fit == Fit::Content) {
        if (auto* l = qobject_cast<QLabel*>(w); l && !l->pixmap().isNull())
            l->resize(l->pixmap().size());
        else
            w->adjustSize();
    }
    // Hand::Inherit sets nothing, so the widget uses its parent's cursor. The box itself uses a
    // pointing hand, while Panel2 and the pictures inside it without their own setting show an
    // arrow.
    if (c.cursor == Hand::Pointing)
        w->setCursor(Qt::PointingHandCursor);
    else if (c.cursor == Hand::Arrow)
        w->setCursor(Qt::ArrowCursor);
    if (c.hint)
        w->setToolTip(c.hint());
    // The box is not on screen yet, so this records the widget's own visibility, which ownVisible
    // reads later.
    w->setVisible(c.shown);
    return w;
}

} // namespace

// A fixed-size dialog whose title bar has only the title and a close button.
TAboutBox::TAboutBox(QWidget* parent)
    : QDialog(parent,
              Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint
                  | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    loadResources();
    platform::installDesignFonts();
    // The viewfinder's about command finds the box by this name among its children.
    setObjectName(QStringLiteral("AboutBox"));

    setWindowTitle(AboutTexts::title());
    // The size fits every control: Panel2 ends at y 341 (180 + 161) and the OK button at y 379
    // (352 + 27).
    setFixedSize(305, 385);
    setCursor(Qt::PointingHandCursor);
    setFont(face("System", 13, false));
    QPalette pal = palette();
    pal.setColor(QPalette::Window, SilverGrey);
    pal.setColor(QPalette::Button, SilverGrey);
    pal.setColor(QPalette::WindowText, Qt::black);
    pal.setColor(QPalette::ButtonText, Qt::black);
    setPalette(pal);

    // At first only the box is known. The Panel1 and Panel2 slots are filled when their rows are
    // made, and in the table both rows come before any of their children.
    QWidget* parents[3] = {this, nullptr, nullptr};
    for (const Control& c : Controls) {
        QWidget* w = makeControl(c, parents[int(c.parent)]);
        if (c.kind == Kind::Panel)
            parents[qstrcmp(c.name, "Panel1") == 0 ? int(In::Panel1) : int(In::Panel2)] = w;
    }
    // findChild searches all descendants, so the controls inside the panels are found too. Each
    // name appears once in the table.
    auto child = [this](const char* name) { return findChild<QWidget*>(QLatin1String(name)); };
    // These static_casts rely on each row's kind matching its member's type.
    ImagePallassoPirot = static_cast<QLabel*>(child("ImagePallassoPirot"));
    Panel1 = static_cast<QFrame*>(child("Panel1"));
    OKButton = static_cast<QPushButton*>(child("OKButton"));
    Panel2 = static_cast<QFrame*>(child("Panel2"));
    ImageOrella = static_cast<QLabel*>(child("ImageOrella"));
    ProductName = static_cast<QLabel*>(child("ProductName"));
    Version = static_cast<QLabel*>(child("Version"));
    Copyright = static_cast<QLabel*>(child("Copyright"));
    Comments = static_cast<QLabel*>(child("Comments"));
    Bevel2 = static_cast<QFrame*>(child("Bevel2"));
    ImageOrdinador = static_cast<QLabel*>(child("ImageOrdinador"));
    ImageTitol = static_cast<QLabel*>(child("ImageTitol"));
    ImageOmbrix = static_cast<QLabel*>(child("ImageOmbrix"));
    ImageQuirvel = static_cast<QLabel*>(child("ImageQuirvel"));
    ImageSelda = static_cast<QLabel*>(child("ImageSelda"));
    ImageInteligencia = static_cast<QLabel*>(child("ImageInteligencia"));
    Memo1 = static_cast<QPlainTextEdit*>(child("Memo1"));

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    // The interval is 3.5 seconds. The timer is only configured here; FormShow starts it.
    Timer1->setInterval(3500);

    // Handlers.
    connect(OKButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(Timer1, &QTimer::timeout, this, &TAboutBox::Timer1Timer);
    // Controls left out of this list keep an empty onClick, so their clicks are swallowed rather
    // than passed to the panel or the box beneath.
    const std::pair<QWidget*, void (TAboutBox::*)()> clicks[] = {
        {ImagePallassoPirot, &TAboutBox::ImagePallassoPirotClick},
        {Panel1, &TAboutBox::Panel1Click},
        {Panel2, &TAboutBox::Panel2Click},
        {ProductName, &TAboutBox::ProductNameClick},
        {Version, &TAboutBox::VersionClick},
        {Copyright, &TAboutBox::CopyrightClick},
        {Comments, &TAboutBox::CommentsClick},
        {ImageTitol, &TAboutBox::ImageTitolClick},
        {ImageOmbrix, &TAboutBox::ImageOmbrixClick},
        {ImageQuirvel, &TAboutBox::ImageQuirvelClick},
        {ImageSelda, &TAboutBox::ImageSeldaClick},
        {ImageInteligencia, &TAboutBox::ImageInteligenciaClick},
    };
    for (const auto& [control, handler] : clicks) {
        // The handler is captured by value, so each control keeps its own member pointer after the
        // loop moves on.
        auto run = [this, handler = handler] { (this->*handler)(); };
        // dynamic_cast is needed because neither Clickable class declares Q_OBJECT, so
        // qobject_cast could not tell a ClickableLabel from a Bevel.
        if (auto* l = dynamic_cast<ClickableLabel*>(control))
            l->onClick = run;
        else if (auto* b = dynamic_cast<Bevel*>(control))
            b->onClick = run;
    }

    // Called last, once every member pointer is set.
    FormCreate();
}

TAboutBox::~TAboutBox()
{
    // Runs the destroy hook before the QDialog base and its child widgets are torn down.
    FormDestroy();
    if (AboutBox == this)
        AboutBox = nullptr;
}

// ---------------------------------------------------------------------------------------------
// Lifecycle

void TAboutBox::FormCreate() { Memo1->setReadOnly(true); }

void TAboutBox::FormShow()
{
    Timer1->start(); // restarts: the first tick comes a full interval after the showing
}

void TAboutBox::FormClose() { Timer1->stop(); }

void TAboutBox::FormDestroy() {}

// FormClose runs before QDialog::done hides the box, so no tick can arrive while the box is
// hidden.
void TAboutBox::done(int result)
{
    FormClose();
    QDialog::done(result);
}

void TAboutBox::changeEvent(QEvent* event)
{
    QDialog::changeEvent(event);
    // Some window managers offer to minimise a dialog all the same (openbox does, and takes the
    // main window with it): while the box is up, the program would vanish from the screen with
    // its only usable window out of reach. The box, and the window it belongs to, come back.
    if (event->type() == QEvent::WindowStateChange && isVisible()
        && (windowState() & Qt::WindowMinimized)) {
        // A zero-delay timer lets the window manager finish its state change before the box undoes
        // it. The visibility check skips the restore if the box was hidden in the meantime.
        QTimer::singleShot(0, this, [this] {
            if (!isVisible())
                return;
            // The owner is the top-level window that contains the parent, restored first so that
            // the box is not left in front of nothing.
            if (QWidget* owner = parentWidget() ? parentWidget()->window() : nullptr)
                if (owner->windowState() & Qt::WindowMinimized)
                    owner->setWindowState(owner->windowState() & ~Qt::WindowMinimized);
            setWindowState(windowState() & ~Qt::WindowMinimized);
            raise();
            activateWindow();
        });
    }
}

void TAboutBox::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Spontaneous show events come from the window system, for example when a minimised window is
    // restored. They do not move the box, reset the focus or restart the timer.
    if (event->spontaneous())
        return;
    // Centred the first time; every later showing keeps the corner it had (setVisible).
    if (!placed) {
        placed = true;
        platform::placeOnPrimaryScreen(this, {2, {}});
    }
    // Focus goes to OK on every programmatic showing, so Enter and Space act on it straight away.
    OKButton->setFocus();
    FormShow();
}

void TAboutBox::hideEvent(QHideEvent* event)
{
    QDialog::hideEvent(event);
    // Only a programmatic hide records the position. geometry() gives the client area's top-left
    // corner, not the frame's.
    if (!event->spontaneous())
        lastPosition = geometry().topLeft();
}

// Later showings put the box back by its client position (not its frame position), so a frame
// that Qt has not yet measured cannot shift it.
void TAboutBox::setVisible(bool visible)
{
    // Applies only when the box goes from hidden to visible with a remembered position. The
    // current size is kept, so a height set with setFixedHeight stands.
    if (visible && !isVisible() && lastPosition)
        setGeometry(QRect(*lastPosition, size()));
    QDialog::setVisible(visible);
}

// The box's own surface: what no control covers.
void TAboutBox::mousePressEvent(QMouseEvent* event)
{
    // Uses the same click rule as Clickable: a left press arms the click, and a release completes
    // it.
    clickArmed = event->button() == Qt::LeftButton;
    event->accept();
}

void TAboutBox::mouseDoubleClickEvent(QMouseEvent* event)
{
    clickArmed = false;
    event->accept();
}

void TAboutBox::mouseReleaseEvent(QMouseEvent* event)
{
    event->accept();
    // A release outside the box, a release of another button, or the second press of a double
    // click makes no click.
    const bool click = clickArmed && event->button() == Qt::LeftButton
        && rect().contains(event->position().toPoint());
    clickArmed = false;
    if (click)
        FormClick();
}

// ---------------------------------------------------------------------------------------------
// Timer: the carousel advances, then the small picture blinks, on every tick.

void TAboutBox::Timer1Timer()
{
    // The cycle is ImageOmbrix, ImageInteligencia, ImageSelda, ImageQuirvel and back to
    // ImageOmbrix. ImageQuirvel starts visible, so the first tick shows ImageOmbrix. ownVisible
    // lets the cycle continue while Panel2 is hidden behind the clown. If none of the four
    // pictures is visible, nothing moves.
    if (ownVisible(ImageOmbrix)) {
        ImageOmbrix->hide();
        ImageInteligencia->show();
    } else if (ownVisible(ImageInteligencia)) {
        ImageInteligencia->hide();
        ImageSelda->show();
    } else if (ownVisible(ImageSelda)) {
        ImageSelda->hide();
        ImageQuirvel->show();
        // Reaching ImageQuirvel also replaces the motto with the credits text.
        showCreditsText();
    } else if (ownVisible(ImageQuirvel)) {
        ImageQuirvel->hide();
        ImageOmbrix->show();
    }

    // The two small pictures alternate on every tick. ImageOrella starts visible, so the first
    // tick shows ImageOrdinador instead.
    if (ownVisible(ImageOrdinador)) {
        ImageOrdinador->hide();
        ImageOrella->show();
    } else {
        ImageOrdinador->show();
        ImageOrella->hide();
    }
}

// ---------------------------------------------------------------------------------------------
// Clicks

void TAboutBox::FormClick() { Memo1->setVisible(!ownVisible(Memo1)); }

// The memo fills all of Panel2 and is made last, so it lies on top of the carousel. Showing it
// hides the pictures, and a second click removes it again.
void TAboutBox::Panel2Click() { Memo1->setVisible(!ownVisible(Memo1)); }

void TAboutBox::Panel1Click() { showClown(); }

// Clicking the title picture shows the clown, just as a click on the panel does.
void TAboutBox::ImageTitolClick() { Panel1Click(); }

void TAboutBox::VersionClick() { Panel1Click(); }

// Undoes showClown: the clown goes, and both panels come back.
void TAboutBox::ImagePallassoPirotClick()
{
    ImagePallassoPirot->hide();
    Panel1->show();
    Panel2->show();
}

void TAboutBox::CopyrightClick() { openWebPage(); }

void TAboutBox::ProductNameClick() { openWebPage(); }

void TAboutBox::CommentsClick() { showCreditsText(); }

// Each picture click takes the same single step as the timer, so the timer carries on from the
// picture shown.
void TAboutBox::ImageQuirvelClick()
{
    ImageQuirvel->hide();
    ImageOmbrix->show();
}

void TAboutBox::ImageOmbrixClick()
{
    ImageOmbrix->hide();
    ImageInteligencia->show();
}

void TAboutBox::ImageInteligenciaClick()
{
    ImageInteligencia->hide();
    ImageSelda->show();
}

// Unlike the timer's step, a click here leaves the motto alone.
void TAboutBox::ImageSeldaClick()
{
    ImageSelda->hide();
    ImageQuirvel->show();
}

// The clown is made first and so lies beneath the panels. Both panels must be hidden for it to be
// seen.
void TAboutBox::showClown()
{
    Panel1->hide();
    Panel2->hide();
    ImagePallassoPirot->show();
}

// The credits text changes the alignment from right to left as well. Nothing in this file sets the
// motto back.
void TAboutBox::showCreditsText()
{
    Comments->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Comments->setText(AboutTexts::creditsText());
}

// The desktop's default browser; the outcome is not examined.
void TAboutBox::openWebPage() { QDesktopServices::openUrl(QUrl(AboutTexts::webAddress())); }
