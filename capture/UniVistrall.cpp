#include "capture/UniVistrall.h"

#include "about/Unitabout.h"
#include "app/Informe.h"
#include "capture/Noms.h"
#include "platform/Clipboard.h"
#include "platform/FileWrite.h"
#include "platform/ImageFiles.h"
#include "platform/WindowSystem.h"
#include "settings/Settings.h"

#include <QAction>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QWindow>

TFormPrincipal* FormPrincipal = nullptr;

namespace {

constexpr QSize MidaExterior(201, 136);
// A thin opaque rim around the see-through hole. Without it the window manager, which follows
// the window's shape, leaves no side border to grab: the rim is where the user resizes.
constexpr int Vora = 3;

const QByteArray ClauSempreVisible = "Sempre Visible";
const QByteArray ClauLlengua = "Llengua";

} // namespace

// The white interior. Only its rim is ever seen; a drag on the rim resizes the window.
class TInterior : public QWidget {
public:
    explicit TInterior(QWidget* parent) : QWidget(parent)
    {
        setAutoFillBackground(true);
        QPalette p = palette();
        p.setColor(QPalette::Window, Qt::white);
        setPalette(p);
        setMouseTracking(true);
    }

    QRect Forat() const { return rect().adjusted(Vora, Vora, -Vora, -Vora); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        const QRect r = rect();
        p.fillRect(r, palette().color(QPalette::Mid));
        p.setPen(palette().color(QPalette::Dark));
        p.drawRect(r.adjusted(Vora - 1, Vora - 1, -Vora, -Vora));
    }

    void mouseMoveEvent(QMouseEvent* e) override
    {
        const Qt::Edges edges = vores(e->position().toPoint());
        if (edges == (Qt::LeftEdge | Qt::BottomEdge))
            setCursor(Qt::SizeBDiagCursor);
        else if (edges == (Qt::RightEdge | Qt::BottomEdge))
            setCursor(Qt::SizeFDiagCursor);
        else if (edges & (Qt::LeftEdge | Qt::RightEdge))
            setCursor(Qt::SizeHorCursor);
        else if (edges & Qt::BottomEdge)
            setCursor(Qt::SizeVerCursor);
        else
            unsetCursor();
    }

    void mousePressEvent(QMouseEvent* e) override
    {
        const Qt::Edges edges = vores(e->position().toPoint());
        if (e->button() == Qt::LeftButton && edges && window()->windowHandle())
            window()->windowHandle()->startSystemResize(edges);
    }

private:
    Qt::Edges vores(QPoint p) const
    {
        const int grip = Vora + 2;
        Qt::Edges edges;
        if (p.x() < grip)
            edges |= Qt::LeftEdge;
        if (p.x() >= width() - grip)
            edges |= Qt::RightEdge;
        if (p.y() >= height() - grip)
            edges |= Qt::BottomEdge;
        return edges;
    }
};

QString LiniaDeCredit()
{
    return TextosAbout::LiniaDeCredit();
}

TFormPrincipal::TFormPrincipal()
{
    setWindowTitle(QStringLiteral("Vistrall - ") + LiniaDeCredit());
    setWindowFlag(Qt::WindowStaysOnTopHint, true);
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setPixelSize(11);
    setFont(font);

    MainMenu1 = menuBar();
    MainMenu1->setNativeMenuBar(false);
    // Check marks change only in the handlers: a click on a checkable item would toggle it
    // by itself, so the connection puts the mark back before the handler runs.
    auto item = [this](QWidget* owner, const QString& caption, void (TFormPrincipal::*handler)(),
                       bool checkable = false, bool checked = false) {
        auto* action = new QAction(caption, this);
        action->setCheckable(checkable);
        action->setChecked(checked);
        owner->addAction(action);
        connect(action, &QAction::triggered, this, [this, action, handler, checkable] {
            if (checkable)
                action->setChecked(!action->isChecked());
            Protegit([&] { (this->*handler)(); });
        });
        return action;
    };
    MenuSortir = item(MainMenu1, QStringLiteral("S"), &TFormPrincipal::MenuSortirClick);
    MenuCopiarALaCarpeta =
        item(MainMenu1, QStringLiteral("Cop"), &TFormPrincipal::MenuCopiarALaCarpetaClick);
    MenuDesarEnUnFitxer =
        item(MainMenu1, QStringLiteral("Des"), &TFormPrincipal::MenuDesarEnUnFitxerClick);
    MenuOpcions = MainMenu1->addMenu(QStringLiteral("O"));
    MenuLlenguatge = MenuOpcions->addMenu(QStringLiteral("Llenguatge"));
    MenuCatala = item(MenuLlenguatge, QStringLiteral("Català"), &TFormPrincipal::MenuCatalaClick,
                      true, true);
    MenuCastellano = item(MenuLlenguatge, QStringLiteral("Castellano"),
                          &TFormPrincipal::MenuCastellanoClick, true, false);
    MenuSempreVisible = item(MenuOpcions, QStringLiteral("Sempre visible"),
                             &TFormPrincipal::MenuSempreVisibleClick, true, true);
    MenuCopiarTotaLaPantalla =
        item(MenuOpcions, QStringLiteral("Copiar o desar tota la pantalla"),
             &TFormPrincipal::MenuCopiarTotaLaPantallaClick, true, false);
    MenuAbout = item(MainMenu1, QStringLiteral("P"), &TFormPrincipal::MenuAboutClick);
    SaveDialog.Title = QStringLiteral("Vistrall - Desar");

    Interior = new TInterior(this);
    Interior->installEventFilter(this);
    setCentralWidget(Interior);
    setMinimumSize(1, 1);

    // Centred as if the frame were nothing; Colocar corrects it once the frame is known.
    CentrarMarc(QSize(0, 0));

    Protegit([this] { FormCreate(); });
}

TFormPrincipal::~TFormPrincipal()
{
    if (FormPrincipal == this)
        FormPrincipal = nullptr;
}

void TFormPrincipal::FormCreate()
{
    ImatgeBmp = std::make_unique<QImage>();
    ImatgeJpg = std::make_unique<TImatgeJpeg>();
    FerTransparent();
}

void TFormPrincipal::FormClose()
{
    ImatgeJpg.reset();
    ImatgeBmp.reset();
}

QRect TFormPrincipal::ForatNatiu() const
{
    // With no room left below the menu bar the layout parks the interior outside the window.
    const int menuBottom = menuWidget() ? menuWidget()->geometry().bottom() + 1 : 0;
    const QRect hole = Interior->Forat().translated(Interior->pos())
                       & QRect(0, menuBottom, width(), height() - menuBottom);
    const qreal ratio = windowHandle() ? windowHandle()->devicePixelRatio() : devicePixelRatioF();
    if (hole.isEmpty())
        return {};
    // Edges rounded one by one, as the painting is, so neighbouring pixels agree.
    const int left = qRound(hole.x() * ratio), top = qRound(hole.y() * ratio);
    const int right = qRound((hole.x() + hole.width()) * ratio);
    const int bottom = qRound((hole.y() + hole.height()) * ratio);
    return QRect(left, top, right - left, bottom - top);
}

QRect TFormPrincipal::RectangleDeCaptura() const
{
    const QRect hole = ForatNatiu();
    return hole.translated(platform::windowOrigin(windowHandle()));
}

void TFormPrincipal::FerTransparent()
{
    if (!windowHandle())
        create();
    platform::setSeeThroughHole(windowHandle(), ForatNatiu());
}

void TFormPrincipal::Colocar()
{
    // The frame decorations are known only once the window manager has framed the window.
    if (colocada_ || !isVisible() || frameGeometry() == geometry())
        return;
    colocada_ = true;
    CentrarMarc(frameGeometry().size() - geometry().size());
}

// The outer size, frame included, centred on the primary screen; marc is what the frame adds.
void TFormPrincipal::CentrarMarc(QSize marc)
{
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    resize(MidaExterior - marc);
    move(screen.x() + std::max(0, (screen.width() - MidaExterior.width()) / 2),
         screen.y() + std::max(0, (screen.height() - MidaExterior.height()) / 2));
}

bool TFormPrincipal::event(QEvent* e)
{
    const bool result = QMainWindow::event(e);
    switch (e->type()) {
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
        Colocar();
        break;
    default:
        break;
    }
    return result;
}

bool TFormPrincipal::eventFilter(QObject* watched, QEvent* e)
{
    // The hole follows the interior wherever the menu bar and the frame leave it.
    if (watched == Interior && (e->type() == QEvent::Resize || e->type() == QEvent::Move))
        FerTransparent();
    return QMainWindow::eventFilter(watched, e);
}

void TFormPrincipal::closeEvent(QCloseEvent* e)
{
    Protegit([this] { FormClose(); });
    e->accept();
}

void TFormPrincipal::MenuSempreVisibleClick()
{
    MenuSempreVisible->setChecked(!MenuSempreVisible->isChecked());
    const bool on = MenuSempreVisible->isChecked();
    // Keep the widget's idea of its flags in step without re-creating the native window.
    Qt::WindowFlags flags = windowFlags();
    flags.setFlag(Qt::WindowStaysOnTopHint, on);
    overrideWindowFlags(flags);
    if (!windowHandle())
        create();
    platform::setStaysOnTop(windowHandle(), on);
    EscriureValor(ClauSempreVisible, on ? QByteArray("S\xCD") : QByteArray("NO"));
    FerTransparent();
}

void TFormPrincipal::MenuCopiarTotaLaPantallaClick()
{
    MenuCopiarTotaLaPantalla->setChecked(!MenuCopiarTotaLaPantalla->isChecked());
}

void TFormPrincipal::MenuSortirClick()
{
    close();
}

void TFormPrincipal::MenuCopiarALaCarpetaClick()
{
    QImage capture;
    if (MenuCopiarTotaLaPantalla->isChecked()) {
        const bool wasVisible = isVisible();
        // Set up before hiding, so that nothing the server does after it goes unseen.
        platform::OffScreenWatch watch(windowHandle());
        hide();
        // Shown again on every path: hiding the user's only window for good is no outcome.
        struct TornarAMostrar {
            TFormPrincipal* w;
            bool visible;
            ~TornarAMostrar()
            {
                if (visible) {
                    w->show();
                    w->raise();
                    w->activateWindow();
                }
            }
        } tornar{this, wasVisible};
        // A screen that still shows some of the window is never handed over.
        watch.waitUntilClean();
        capture = platform::captureScreen(platform::primaryScreenRect());
    } else {
        capture = platform::captureScreen(RectangleDeCaptura());
    }
    platform::placeImageOnClipboard(capture);
}

void TFormPrincipal::DesarBmp(const QString& path)
{
    platform::FileReplacement file(path);
    file.create();
    file.write(platform::encodeBmp(*ImatgeBmp, platform::screenBitsPerPixel()));
    file.commit();
}

void TFormPrincipal::MenuDesarEnUnFitxerClick()
{
    // The pixels are needed only while the command runs; kept after it, they would hold a
    // screenful of memory for good once the clipboard moves on to another capture.
    struct Deixar {
        TFormPrincipal* w;
        ~Deixar()
        {
            *w->ImatgeBmp = QImage();
            w->ImatgeJpg->Assign(QImage());
        }
    } deixar{this};
    MenuCopiarALaCarpetaClick();
    if (!platform::clipboardOffersImage())
        return;
    ++Comptador;
    const QString nom =
        NomPerDefecte(PrefixDelNom(MenuCopiarTotaLaPantalla->isChecked(),
                                   MenuCastellano->isChecked()),
                      Comptador);
    // What the clipboard holds now, at the display's own pixel format.
    *ImatgeBmp = platform::clipboardImage().convertToFormat(platform::screenImageFormat());
    SaveDialog.FileName = nom;
    if (!SaveDialog.Execute(this))
        return;
    const QString path = SaveDialog.FileName;
    switch (FormatPerLaRuta(path)) {
    case FormatDeFitxer::Bmp:
        DesarBmp(path);
        break;
    case FormatDeFitxer::Jpg:
        ImatgeJpg->Assign(*ImatgeBmp);
        ImatgeJpg->SaveToFile(path);
        break;
    case FormatDeFitxer::Cap:
        break;
    }
}

void TFormPrincipal::MenuCatalaClick()
{
    setWindowTitle(QStringLiteral("Vistrall - ") + LiniaDeCredit());
    MenuSortir->setText(QStringLiteral("Sortir"));
    MenuCopiarALaCarpeta->setText(QStringLiteral("Copiar a la carpeta"));
    MenuDesarEnUnFitxer->setText(QStringLiteral("Desar en un fitxer"));
    MenuOpcions->setTitle(QStringLiteral("Opcions"));
    MenuLlenguatge->setTitle(QStringLiteral("Llenguatge"));
    MenuSempreVisible->setText(QStringLiteral("Sempre visible"));
    MenuCopiarTotaLaPantalla->setText(QStringLiteral("Copiar o desar tota la pantalla"));
    MenuAbout->setText(QStringLiteral("Parlant de..."));
    SaveDialog.Title = QStringLiteral("Vistrall - Desar");
    MenuCatala->setChecked(true);
    MenuCastellano->setChecked(false);
    EscriureValor(ClauLlengua, QByteArray("Catal\xE0"));
}

void TFormPrincipal::MenuCastellanoClick()
{
    setWindowTitle(QStringLiteral("Vistrall - ") + LiniaDeCredit());
    MenuSortir->setText(QStringLiteral("Salir"));
    MenuCopiarALaCarpeta->setText(QStringLiteral("Copiar en el portapapeles"));
    MenuDesarEnUnFitxer->setText(QStringLiteral("Guardar en un archivo"));
    MenuOpcions->setTitle(QStringLiteral("Opciones"));
    MenuLlenguatge->setTitle(QStringLiteral("Lenguaje"));
    MenuSempreVisible->setText(QStringLiteral("Siempre visible"));
    MenuCopiarTotaLaPantalla->setText(QStringLiteral("Copiar o guardar toda la pantalla"));
    MenuAbout->setText(QStringLiteral("Acerca de..."));
    SaveDialog.Title = QStringLiteral("Vistrall - Guardar");
    MenuCatala->setChecked(false);
    MenuCastellano->setChecked(true);
    EscriureValor(ClauLlengua, QByteArray("Castellano"));
}

void TFormPrincipal::MenuAboutClick()
{
    if (AboutBox)
        AboutBox->exec();
}
