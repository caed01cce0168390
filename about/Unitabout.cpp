#include "about/Unitabout.h"

#include <QDesktopServices>
#include <QFont>
#include <QFontDatabase>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QStyleOptionButton>
#include <QStylePainter>
#include <QTimer>
#include <QUrl>
#include <QWindow>

#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <optional>
#include <utility>

#ifndef VISTRALL_WEB_ADDRESS
#define VISTRALL_WEB_ADDRESS "https://vistrall.example.org/"
#endif

TAboutBox* AboutBox = nullptr;

// ---------------------------------------------------------------------------------------------
// Texts

namespace TextosAbout {

QString Titol() { return QStringLiteral("Parlant de..."); }
QString NomProducte() { return QStringLiteral("Vistrall"); }
QString Versio() { return QStringLiteral("Versió 1.0 (16-12-2026)"); }

QString AdrecaWeb() { return QString::fromUtf8(VISTRALL_WEB_ADDRESS); }

// The address as a reader would write it: no scheme, no closing slash.
static QString AdrecaCurta()
{
    QString a = AdrecaWeb();
    for (const QString& scheme : {QStringLiteral("https://"), QStringLiteral("http://")})
        if (a.startsWith(scheme))
            a.remove(0, scheme.size());
    while (a.endsWith(QLatin1Char('/')))
        a.chop(1);
    return a;
}

QString Credit() { return QStringLiteral("© 2026 Arnau Vilaverd · ") + AdrecaCurta(); }

QString LiniaDeCredit()
{
    return QStringLiteral("Arnau Vilaverd · Projecte Quirvel 2026 · ") + AdrecaCurta();
}

QString Lema()
{
    return QStringLiteral("Qui mira el món amb calma hi troba bellesa arreu, i qui la comparteix amb els altres "
                          "la multiplica.");
}

QString TextDeCredits()
{
    return QStringLiteral("Vistrall és un regal d'Ombrix Programari, fet amb l'ajuda dels alumnes i mestres de "
                          "l'Escola Els Til·lers de Vilaclara.");
}

QString PistaMarca() { return AdrecaWeb(); }
QString PistaAutor() { return AdrecaWeb(); }
QString PistaPallasso() { return QStringLiteral("Sóc el Pallasso Pirot :)"); }
QString BotoDacord() { return QStringLiteral("D'acord"); }

QStringList Memo()
{
    const QString rule(31, QLatin1Char('-'));
    const QStringList separator{QString(), rule, rule, QString()};
    QStringList m;
    m << QStringLiteral("Una imatge no val mil paraules:") << QStringLiteral("val les mil mirades que la")
      << QStringLiteral("faran seva quan la comparteixis.") << QString()
      << QStringLiteral("L'avi Ramon de Can Rovell (1962)");
    m << separator;
    m << QStringLiteral("Look twice at the ordinary:") << QStringLiteral("that is where the small wonders")
      << QStringLiteral("quietly keep their house.") << QString() << QStringLiteral("Edwina M. Thistlewood")
      << QStringLiteral("\"Notes from a Window Seat:") << QStringLiteral("Small Essays on Seeing")
      << QStringLiteral("What Is Already There\"");
    m << separator;
    m << QStringLiteral("El que guardes en un calaix") << QStringLiteral("s'oblida aviat; el que regales")
      << QStringLiteral("a un amic et torna un dia") << QStringLiteral("multiplicat per dos.") << QString()
      << QStringLiteral("Rosalia Bosquets i Serra") << QStringLiteral("\"Contes de la finestra\"");
    m << separator;
    m << QStringLiteral("Quirvel és el projecte") << QStringLiteral("d'accessibilitat d'Ombrix: eines")
      << QStringLiteral("senzilles i gratuïtes perquè") << QStringLiteral("tothom pugui fer servir")
      << QStringLiteral("l'ordinador, vegi, senti o es") << QStringLiteral("mogui com pugui. Les fem amb")
      << QStringLiteral("mestres i alumnes de les escoles,") << QStringLiteral("les provem a les aules i les")
      << QStringLiteral("millorem amb tot el que ells") << QStringLiteral("ens ensenyen cada dia.");
    m << separator;
    // The same words as the picture ImageInteligencia.
    m << QStringLiteral("La intel·ligència no és") << QStringLiteral("saber-ho tot, sinó saber")
      << QStringLiteral("mirar amb atenció allò") << QStringLiteral("que tens al davant.")
      << QStringLiteral("(Ombrix)");
    m << separator;
    m << QStringLiteral("Quien mira con el corazón") << QStringLiteral("ve lo que a otros se les escapa.")
      << QStringLiteral("(Anónimo)");
    m << QString();
    return m;
}

} // namespace TextosAbout

// ---------------------------------------------------------------------------------------------
// Fonts

// Resources of a static library are linked in only when something refers to them.
static void CarregarRecursos()
{
    static bool fet = false;
    if (!fet) {
        fet = true;
        Q_INIT_RESOURCE(about);
    }
}

void RegistrarFonts()
{
    // Comic Neue travels inside the program, so the box looks the same whatever fonts the
    // system has; without it fontconfig would pick any face for "Comic Sans MS".
    static bool registrades = false;
    if (!registrades) {
        registrades = true;
        CarregarRecursos();
        for (const char* cara : {":/about/fonts/ComicNeue-Regular.otf", ":/about/fonts/ComicNeue-Bold.otf"})
            QFontDatabase::addApplicationFont(QString::fromLatin1(cara));
    }
    QFont::insertSubstitution(QStringLiteral("Comic Sans MS"), QStringLiteral("Comic Neue"));
    QFont::insertSubstitution(QStringLiteral("MS Sans Serif"), QStringLiteral("DejaVu Sans"));
    QFont::insertSubstitution(QStringLiteral("System"), QStringLiteral("DejaVu Sans"));
}

namespace {

const QColor kPlata(192, 192, 192);
const QColor kOmbra(128, 128, 128);

QFont Lletra(const QString& family, int pixels, bool bold)
{
    QFont f(family);
    f.setPixelSize(pixels);
    f.setBold(bold);
    return f;
}

// A control's own visibility, whatever its parent's: the carousel keeps turning behind the clown.
bool Visible(const QWidget* w)
{
    return w->isVisibleTo(w->parentWidget());
}

QPixmap Imatge(const char* name)
{
    return QPixmap(QStringLiteral(":/about/pictures/") + QLatin1String(name) + QStringLiteral(".bmp"));
}

// The window manager's frame round a top-level window, in device pixels, as the manager
// announces it in _NET_FRAME_EXTENTS; nothing before it manages the window, nor without one.
// Qt's own idea of the frame is taken from the window tree and can be caught half-built or
// stale just after mapping, so the announcement is the one to trust.
std::optional<QMargins> MarcDelGestor(const QWindow* window)
{
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || !window)
        return std::nullopt;
    xcb_connection_t* c = x11->connection();
    static const xcb_atom_t atom = [c] {
        const char name[] = "_NET_FRAME_EXTENTS";
        xcb_intern_atom_reply_t* r = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, sizeof name - 1, name), nullptr);
        const xcb_atom_t a = r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(r);
        return a;
    }();
    if (atom == XCB_ATOM_NONE)
        return std::nullopt;
    xcb_get_property_reply_t* r = xcb_get_property_reply(
        c, xcb_get_property(c, 0, xcb_window_t(window->winId()), atom, XCB_ATOM_CARDINAL, 0, 4), nullptr);
    std::optional<QMargins> margins;
    if (r && r->format == 32 && xcb_get_property_value_length(r) == 16) {
        const auto* v = static_cast<const uint32_t*>(xcb_get_property_value(r)); // left, right, top, bottom
        margins = QMargins(int(v[0]), int(v[2]), int(v[1]), int(v[3]));
    }
    std::free(r);
    return margins;
}

// A click is a left press and release inside the same control. A control without a handler
// swallows its clicks: they do not reach the panel or box beneath it.
template <class Base>
class Clicable : public Base {
public:
    template <class... Args>
    explicit Clicable(Args&&... args) : Base(std::forward<Args>(args)...) {}

    std::function<void()> onClick;

protected:
    void mousePressEvent(QMouseEvent* e) override
    {
        armed_ = e->button() == Qt::LeftButton;
        e->accept();
    }
    // The second press of a double click makes no click of its own.
    void mouseDoubleClickEvent(QMouseEvent* e) override
    {
        armed_ = false;
        e->accept();
    }
    void mouseReleaseEvent(QMouseEvent* e) override
    {
        e->accept();
        const bool click = armed_ && e->button() == Qt::LeftButton && this->rect().contains(e->position().toPoint());
        armed_ = false;
        if (click && onClick)
            onClick();
    }

private:
    bool armed_ = false;
};

using Etiqueta = Clicable<QLabel>;

// A 1-pixel bevel: lowered for the panels, raised for the box round the small pictures.
class Bisell : public Clicable<QFrame> {
public:
    Bisell(QWidget* parent, bool raised) : Clicable<QFrame>(parent), raised_(raised) {}

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        const QRect r = rect().adjusted(0, 0, -1, -1);
        const QColor topLeft = raised_ ? Qt::white : kOmbra;
        const QColor bottomRight = raised_ ? kOmbra : Qt::white;
        p.setPen(topLeft);
        p.drawLine(r.topLeft(), r.topRight());
        p.drawLine(r.topLeft(), r.bottomLeft());
        p.setPen(bottomRight);
        p.drawLine(r.bottomLeft(), r.bottomRight());
        p.drawLine(r.topRight(), r.bottomRight());
    }

private:
    bool raised_;
};

// An OK button with its glyph, a green check, 2 pixels from the left edge and the caption
// centred in the space to its right.
class BotoOk : public QPushButton {
public:
    using QPushButton::QPushButton;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QStylePainter p(this);
        QStyleOptionButton opt;
        initStyleOption(&opt);
        const QString caption = opt.text;
        opt.text.clear();
        opt.icon = QIcon();
        p.drawControl(QStyle::CE_PushButtonBevel, opt);

        const int shift = isDown() ? 1 : 0;
        const int glyph = 18;
        const QRectF g(2 + shift, (height() - glyph) / 2.0 + shift, glyph, glyph);
        QPainterPath check;
        check.moveTo(g.left() + 0.20 * glyph, g.top() + 0.52 * glyph);
        check.lineTo(g.left() + 0.42 * glyph, g.top() + 0.74 * glyph);
        check.lineTo(g.left() + 0.82 * glyph, g.top() + 0.24 * glyph);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(QColor(0, 90, 0), 4.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPath(check);
        p.setPen(QPen(QColor(40, 190, 40), 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPath(check);
        p.setRenderHint(QPainter::Antialiasing, false);

        const QRect text(int(g.right()) + 1, shift, width() - int(g.right()) - 1, height());
        p.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::ButtonText));
        p.drawText(text, Qt::AlignCenter | Qt::TextShowMnemonic, caption);
    }
};

} // namespace

// ---------------------------------------------------------------------------------------------
// The box

TAboutBox::TAboutBox(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint)
{
    CarregarRecursos();
    RegistrarFonts();

    setWindowTitle(TextosAbout::Titol());
    setFixedSize(305, 385);
    setCursor(Qt::PointingHandCursor);
    setFont(Lletra(QStringLiteral("System"), 13, false));
    QPalette pal = palette();
    pal.setColor(QPalette::Window, kPlata);
    pal.setColor(QPalette::Button, kPlata);
    pal.setColor(QPalette::WindowText, Qt::black);
    pal.setColor(QPalette::ButtonText, Qt::black);
    setPalette(pal);

    auto picture = [](QWidget* parent, const char* name, const QRect& geometry, Qt::Alignment align) {
        auto* l = new Etiqueta(parent);
        l->setObjectName(QStringLiteral("Image") + QLatin1String(name));
        l->setGeometry(geometry);
        l->setPixmap(Imatge(name));
        l->setAlignment(align);
        return l;
    };
    auto label = [](QWidget* parent, const char* name, const QRect& geometry, const QFont& font, const QColor& colour,
                    const QString& text) {
        auto* l = new Etiqueta(parent);
        l->setObjectName(QLatin1String(name));
        l->setGeometry(geometry);
        l->setFont(font);
        QPalette p = l->palette();
        p.setColor(QPalette::WindowText, colour);
        l->setPalette(p);
        l->setText(text);
        l->setTextFormat(Qt::PlainText);
        return l;
    };
    const Qt::Alignment topLeft = Qt::AlignLeft | Qt::AlignTop;

    // Children of the box, back to front.
    auto* pallasso = picture(this, "PallassoPirot", QRect(70, 2, 172, 338), topLeft);
    pallasso->resize(pallasso->pixmap().size());
    pallasso->setToolTip(TextosAbout::PistaPallasso());
    pallasso->hide();
    ImagePallassoPirot = pallasso;

    auto* panel1 = new Bisell(this, false);
    panel1->setObjectName(QStringLiteral("Panel1"));
    panel1->setGeometry(16, 16, 273, 150);
    panel1->setCursor(Qt::PointingHandCursor);
    Panel1 = panel1;

    auto* ok = new BotoOk(TextosAbout::BotoDacord(), this);
    ok->setObjectName(QStringLiteral("OKButton"));
    ok->setGeometry(111, 352, 77, 27);
    ok->setFont(Lletra(QStringLiteral("MS Sans Serif"), 11, true));
    ok->setCursor(Qt::PointingHandCursor);
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    OKButton = ok;

    auto* panel2 = new Bisell(this, false);
    panel2->setObjectName(QStringLiteral("Panel2"));
    panel2->setGeometry(16, 180, 273, 161);
    panel2->setFont(Lletra(QStringLiteral("System"), 13, false));
    panel2->setCursor(Qt::ArrowCursor);
    Panel2 = panel2;

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(3500);
    connect(Timer1, &QTimer::timeout, this, &TAboutBox::Timer1Timer);

    // Children of Panel1, back to front.
    ImageOrella = picture(Panel1, "Orella", QRect(12, 20, 33, 33), topLeft);

    auto* productName = label(Panel1, "ProductName", QRect(80, 2, 185, 48),
                              Lletra(QStringLiteral("Comic Sans MS"), 32, true), QColor(0, 128, 0),
                              TextosAbout::NomProducte());
    productName->setAlignment(Qt::AlignCenter);
    productName->setWordWrap(true);
    productName->setCursor(Qt::PointingHandCursor);
    productName->setToolTip(TextosAbout::PistaMarca());
    ProductName = productName;

    auto* version = label(Panel1, "Version", QRect(105, 58, 129, 16), Lletra(QStringLiteral("Comic Sans MS"), 11, true),
                          Qt::black, TextosAbout::Versio());
    version->adjustSize();
    Version = version;

    auto* copyright = label(Panel1, "Copyright", QRect(36, 75, 213, 17),
                            Lletra(QStringLiteral("Comic Sans MS"), 12, false), Qt::black, TextosAbout::Credit());
    copyright->adjustSize();
    copyright->setCursor(Qt::PointingHandCursor);
    copyright->setToolTip(TextosAbout::PistaAutor());
    Copyright = copyright;

    auto* comments = label(Panel1, "Comments", QRect(16, 94, 233, 52), Lletra(QStringLiteral("Comic Sans MS"), 11, true),
                           kOmbra, TextosAbout::Lema());
    comments->setAlignment(Qt::AlignRight | Qt::AlignTop);
    comments->setWordWrap(true);
    comments->setCursor(Qt::PointingHandCursor);
    Comments = comments;

    auto* bevel2 = new Bisell(Panel1, true);
    bevel2->setObjectName(QStringLiteral("Bevel2"));
    bevel2->setGeometry(8, 16, 40, 41);
    Bevel2 = bevel2;

    ImageOrdinador = picture(Panel1, "Ordinador", QRect(12, 20, 33, 33), topLeft);
    ImageOrdinador->hide();

    ImageTitol = picture(Panel1, "Titol", QRect(68, 5, 188, 52), topLeft);

    // Children of Panel2, back to front.
    ImageOmbrix = picture(Panel2, "Ombrix", QRect(24, 16, 226, 131), topLeft);
    ImageOmbrix->resize(ImageOmbrix->pixmap().size());
    ImageOmbrix->setCursor(Qt::PointingHandCursor);
    ImageOmbrix->hide();

    // Drawn transparent: the colour of the lower-left pixel lets the panel show through.
    QPixmap quirvel = Imatge("Quirvel");
    if (!quirvel.isNull()) {
        const QColor key = quirvel.toImage().pixelColor(0, quirvel.height() - 1);
        quirvel.setMask(quirvel.createMaskFromColor(key, Qt::MaskInColor));
    }
    ImageQuirvel = picture(Panel2, "Quirvel", QRect(24, 16, 220, 112), topLeft);
    ImageQuirvel->setPixmap(quirvel);
    ImageQuirvel->resize(quirvel.size());
    ImageQuirvel->setCursor(Qt::PointingHandCursor);

    ImageSelda = picture(Panel2, "Selda", QRect(24, 16, 226, 131), Qt::AlignCenter);
    ImageSelda->hide();

    ImageInteligencia = picture(Panel2, "Inteligencia", QRect(0, 0, 273, 161), Qt::AlignCenter);
    ImageInteligencia->hide();

    Memo1 = new QPlainTextEdit(Panel2);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setGeometry(0, 0, 273, 161);
    Memo1->setFont(Lletra(QStringLiteral("Comic Sans MS"), 13, true));
    QPalette memo = Memo1->palette();
    memo.setColor(QPalette::Base, kPlata);
    memo.setColor(QPalette::Text, Qt::black);
    Memo1->setPalette(memo);
    Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Memo1->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    Memo1->setPlainText(TextosAbout::Memo().join(QLatin1Char('\n')));
    Memo1->hide();

    // Handlers.
    auto on = [this](QLabel* label, void (TAboutBox::*handler)()) {
        static_cast<Etiqueta*>(label)->onClick = [this, handler] { (this->*handler)(); };
    };
    on(ImagePallassoPirot, &TAboutBox::ImagePallassoPirotClick);
    panel1->onClick = [this] { Panel1Click(); };
    panel2->onClick = [this] { Panel2Click(); };
    on(ProductName, &TAboutBox::ProductNameClick);
    on(Version, &TAboutBox::VersionClick);
    on(Copyright, &TAboutBox::CopyrightClick);
    on(Comments, &TAboutBox::CommentsClick);
    on(ImageTitol, &TAboutBox::ImageTitolClick);
    on(ImageOmbrix, &TAboutBox::ImageOmbrixClick);
    on(ImageQuirvel, &TAboutBox::ImageQuirvelClick);
    on(ImageSelda, &TAboutBox::ImageSeldaClick);
    on(ImageInteligencia, &TAboutBox::ImageInteligenciaClick);

    FormCreate();
}

TAboutBox::~TAboutBox()
{
    FormDestroy();
    if (AboutBox == this)
        AboutBox = nullptr;
}

// ---------------------------------------------------------------------------------------------
// Lifecycle

void TAboutBox::FormCreate()
{
    Memo1->setReadOnly(true);
}

void TAboutBox::FormShow()
{
    Timer1->start(); // restarts: the first tick comes a full interval after the showing
}

void TAboutBox::FormClose()
{
    Timer1->stop();
}

void TAboutBox::FormDestroy() {}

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
        QTimer::singleShot(0, this, [this] {
            if (!isVisible())
                return;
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
    if (event->spontaneous())
        return;
    if (centratge == Centratge::PerFer) {
        centratge = Centratge::EsperantMarc;
        Centrar(QMargins());
        EsperarMarc(300);
    }
    OKButton->setFocus();
    FormShow();
}

void TAboutBox::hideEvent(QHideEvent* event)
{
    QDialog::hideEvent(event);
    if (centratge == Centratge::Fet && !event->spontaneous())
        llocAnterior = geometry().topLeft();
}

void TAboutBox::setVisible(bool visible)
{
    if (visible && !isVisible() && llocAnterior)
        setGeometry(QRect(*llocAnterior, size()));
    QDialog::setVisible(visible);
}

// The window manager announces its frame shortly after mapping; look for it every few
// milliseconds and correct the first placement once. Without a window manager there is no
// frame and the first placement stands.
void TAboutBox::EsperarMarc(int intents)
{
    if (centratge != Centratge::EsperantMarc)
        return;
    if (!isVisible() || intents <= 0) {
        centratge = Centratge::Fet;
        return;
    }
    if (const std::optional<QMargins> device = MarcDelGestor(windowHandle())) {
        const qreal ratio = windowHandle()->devicePixelRatio();
        centratge = Centratge::Fet;
        Centrar(QMargins(qRound(device->left() / ratio), qRound(device->top() / ratio), qRound(device->right() / ratio),
                         qRound(device->bottom() / ratio)));
        return;
    }
    QTimer::singleShot(10, this, [this, intents] { EsperarMarc(intents - 1); });
}

// Centres the frame (the client area plus the given margins) on the primary screen. The client
// area is placed directly, so Qt's own guess at the frame does not enter into it.
void TAboutBox::Centrar(const QMargins& frame)
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect s = screen->geometry();
    const QSize outer = size().grownBy(frame);
    const QPoint corner(s.x() + std::max(0, (s.width() - outer.width()) / 2),
                        s.y() + std::max(0, (s.height() - outer.height()) / 2));
    const QPoint client = corner + QPoint(frame.left(), frame.top());
    move(client - (geometry().topLeft() - pos()));
}

// The box's own surface: what no control covers.
void TAboutBox::mousePressEvent(QMouseEvent* event)
{
    clicArmat = event->button() == Qt::LeftButton;
    event->accept();
}

void TAboutBox::mouseDoubleClickEvent(QMouseEvent* event)
{
    clicArmat = false;
    event->accept();
}

void TAboutBox::mouseReleaseEvent(QMouseEvent* event)
{
    event->accept();
    const bool click = clicArmat && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    clicArmat = false;
    if (click)
        FormClick();
}

// ---------------------------------------------------------------------------------------------
// Timer: the carousel advances, then the small picture blinks, on every tick.

void TAboutBox::Timer1Timer()
{
    if (Visible(ImageOmbrix)) {
        ImageOmbrix->hide();
        ImageInteligencia->show();
    } else if (Visible(ImageInteligencia)) {
        ImageInteligencia->hide();
        ImageSelda->show();
    } else if (Visible(ImageSelda)) {
        ImageSelda->hide();
        ImageQuirvel->show();
        PosarTextDeCredits();
    } else if (Visible(ImageQuirvel)) {
        ImageQuirvel->hide();
        ImageOmbrix->show();
    }

    if (Visible(ImageOrdinador)) {
        ImageOrdinador->hide();
        ImageOrella->show();
    } else {
        ImageOrdinador->show();
        ImageOrella->hide();
    }
}

// ---------------------------------------------------------------------------------------------
// Clicks

void TAboutBox::FormClick()
{
    Memo1->setVisible(!Visible(Memo1));
}

void TAboutBox::Panel2Click()
{
    Memo1->setVisible(!Visible(Memo1));
}

void TAboutBox::Panel1Click()
{
    MostrarPallasso();
}

void TAboutBox::ImageTitolClick()
{
    Panel1Click();
}

void TAboutBox::VersionClick()
{
    Panel1Click();
}

void TAboutBox::ImagePallassoPirotClick()
{
    ImagePallassoPirot->hide();
    Panel1->show();
    Panel2->show();
}

void TAboutBox::CopyrightClick()
{
    ObrirPaginaWeb();
}

void TAboutBox::ProductNameClick()
{
    ObrirPaginaWeb();
}

void TAboutBox::CommentsClick()
{
    PosarTextDeCredits();
}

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

void TAboutBox::MostrarPallasso()
{
    Panel1->hide();
    Panel2->hide();
    ImagePallassoPirot->show();
}

void TAboutBox::PosarTextDeCredits()
{
    Comments->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Comments->setText(TextosAbout::TextDeCredits());
}

// The desktop's default browser; the outcome is not examined.
void TAboutBox::ObrirPaginaWeb()
{
    QDesktopServices::openUrl(QUrl(TextosAbout::AdrecaWeb()));
}
