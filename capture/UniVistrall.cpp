#include "capture/UniVistrall.h"

#include "capture/SaveNames.h"
#include "capture/WrappingMenuBar.h"
#include "platform/Capture.h"
#include "platform/files/FileWrite.h"
#include "platform/formats/ImageFiles.h"
#include "platform/system/Failure.h"
#include "platform/ui/FailureReport.h"
#include "platform/x11/Clipboard.h"
#include "platform/x11/WindowPlacement.h"
#include "platform/x11/WindowSystem.h"
#include "settings/BuildSettings.h"
#include "settings/Settings.h"

#include <QAction>
#include <QCloseEvent>
#include <QDialog>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QWindow>

TFormPrincipal* FormPrincipal = nullptr;

namespace {

constexpr QSize OuterSize(201, 136);
// A thin opaque rim around the see-through hole. Without it the window manager, which follows
// the window's shape, leaves no side border to grab: the rim is where the user resizes.
constexpr int RimWidth = 3;

const QByteArray KeyAlwaysVisible = "Sempre Visible";
const QByteArray KeyLanguage = "Llengua";

} // namespace

// The white interior. Only its rim is ever seen; a drag on the rim resizes the window.
class ViewfinderInterior : public QWidget {
public:
    explicit ViewfinderInterior(QWidget* parent) : QWidget(parent)
    {
        setAutoFillBackground(true);
        QPalette p = palette();
        p.setColor(QPalette::Window, Qt::white);
        setPalette(p);
        setMouseTracking(true);
    }

    // The hole starts right below the menu bar: the top edge is no grip, so it has no rim.
    QRect hole() const { return rect().adjusted(RimWidth, 0, -RimWidth, -RimWidth); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        const QRect r = rect();
        p.fillRect(r, palette().color(QPalette::Mid));
        p.setPen(palette().color(QPalette::Dark));
        p.drawRect(r.adjusted(RimWidth - 1, -1, -RimWidth, -RimWidth));
        // Alpha 0 in a translucent window: a compositor (Xwayland's included, which draws the
        // shape's hole black) shows what lies beneath. Where nothing composites, the window's
        // shape leaves the hole out.
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.fillRect(hole(), Qt::transparent);
    }

    void mouseMoveEvent(QMouseEvent* e) override
    {
        // The window resizes itself, from the press on: a window manager's own resize
        // (startSystemResize) starts from where the pointer is when it is asked, losing the way
        // gone until then, and there is none without a window manager. A tap resizes nothing.
        if (pressedEdges_ && (e->buttons() & Qt::LeftButton)) {
            resizeBy(e->globalPosition() - pressedGlobal_);
            return;
        }
        const Qt::Edges edges = edgesAt(e->position().toPoint());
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
        if (e->button() == Qt::LeftButton) {
            pressedEdges_ = edgesAt(e->position().toPoint());
            pressedGlobal_ = e->globalPosition();
            geometryAtPress_ = window()->geometry();
        }
    }

    void mouseReleaseEvent(QMouseEvent*) override { pressedEdges_ = {}; }

private:
    Qt::Edges pressedEdges_; // the edges a held left button drags
    QPointF pressedGlobal_;
    QRect geometryAtPress_;

    // The window as it was at the press, its dragged edges moved by the pointer's way since;
    // the edges across stay where they were, however small the window gets.
    void resizeBy(QPointF moved)
    {
        QWidget* w = window();
        QRect g = geometryAtPress_;
        const int dx = qRound(moved.x()), dy = qRound(moved.y());
        const QSize least = w->minimumSize().expandedTo(QSize(1, 1));
        if (pressedEdges_ & Qt::RightEdge)
            g.setWidth(std::max(least.width(), g.width() + dx));
        if (pressedEdges_ & Qt::LeftEdge)
            g.setLeft(std::min(g.left() + dx, g.right() + 1 - least.width()));
        if (pressedEdges_ & Qt::BottomEdge)
            g.setHeight(std::max(least.height(), g.height() + dy));
        w->setGeometry(g);
    }

    Qt::Edges edgesAt(QPoint p) const
    {
        const int grip = RimWidth + 2;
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

QString creditLine()
{
    return withAddress(QStringLiteral("Arnau Vilaverd · Projecte Quirvel 2026"), makerWebAddress());
}

TFormPrincipal::TFormPrincipal()
{
    setWindowTitle(QStringLiteral("Vistrall - ") + creditLine());
    setWindowFlag(Qt::WindowStaysOnTopHint, true);
    // An alpha channel for the see-through interior under a compositor (see ViewfinderInterior).
    setAttribute(Qt::WA_TranslucentBackground);
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setPixelSize(11);
    setFont(font);

    MainMenu1 = new WrappingMenuBar(this);
    setMenuBar(MainMenu1);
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
            platform::guarded([&] { (this->*handler)(); });
        });
        return action;
    };
    MenuSortir = item(MainMenu1, QStringLiteral("S"), &TFormPrincipal::MenuSortirClick);
    MenuCopiarALaCarpeta
        = item(MainMenu1, QStringLiteral("Cop"), &TFormPrincipal::MenuCopiarALaCarpetaClick);
    MenuDesarEnUnFitxer
        = item(MainMenu1, QStringLiteral("Des"), &TFormPrincipal::MenuDesarEnUnFitxerClick);
    MenuOpcions = MainMenu1->addMenu(QStringLiteral("O"));
    MenuLlenguatge = MenuOpcions->addMenu(QStringLiteral("Llenguatge"));
    MenuCatala = item(MenuLlenguatge, QStringLiteral("Català"), &TFormPrincipal::MenuCatalaClick,
                      true, true);
    MenuCastellano = item(MenuLlenguatge, QStringLiteral("Castellano"),
                          &TFormPrincipal::MenuCastellanoClick, true, false);
    MenuSempreVisible = item(MenuOpcions, QStringLiteral("Sempre visible"),
                             &TFormPrincipal::MenuSempreVisibleClick, true, true);
    MenuCopiarTotaLaPantalla = item(MenuOpcions, QStringLiteral("Copiar o desar tota la pantalla"),
                                    &TFormPrincipal::MenuCopiarTotaLaPantallaClick, true, false);
    MenuAbout = item(MainMenu1, QStringLiteral("P"), &TFormPrincipal::MenuAboutClick);
    SaveDialog.Title = QStringLiteral("Vistrall - Desar");

    Interior = new ViewfinderInterior(this);
    Interior->installEventFilter(this);
    setCentralWidget(Interior);
    setMinimumSize(1, 1);
    // However narrow the window, every menu-bar item stays whole on a row of its own.
    auto fitMenu = [this] { setMinimumWidth(std::max(1, MainMenu1->minimumSizeHint().width())); };
    connect(MainMenu1, &WrappingMenuBar::itemsChanged, this, fitMenu);
    fitMenu();

    // The outer size, frame included, centred on the primary screen once the frame is known.
    platform::placeOnPrimaryScreen(this, {2, OuterSize});

    platform::guarded([this] { FormCreate(); });
    // Whether the hole is cut out or left to the alpha depends on a compositor, which may
    // start or stop at any time.
    platform::onCompositingChange(this,
                                  [this] { platform::guarded([this] { FerTransparent(); }); });
    // Qt may replace the native window when it shows it again after a stacking change, and a
    // window manager the frame round it; the first exposure after tells us to shape it again.
    if (windowHandle())
        windowHandle()->installEventFilter(this);
}

TFormPrincipal::~TFormPrincipal()
{
    if (FormPrincipal == this)
        FormPrincipal = nullptr;
}

void TFormPrincipal::FormCreate()
{
    ImatgeBmp = std::make_unique<QImage>();
    ImatgeJpg = std::make_unique<JpegImage>();
    FerTransparent();
}

void TFormPrincipal::FormClose()
{
    ImatgeJpg.reset();
    ImatgeBmp.reset();
}

QRect TFormPrincipal::nativeHole() const
{
    // With no room left below the menu bar the layout parks the interior outside the window.
    const int menuBottom = menuWidget() ? menuWidget()->geometry().bottom() + 1 : 0;
    const QRect hole = Interior->hole().translated(Interior->pos())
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

QRect TFormPrincipal::captureRect() const
{
    const QRect hole = nativeHole();
    return hole.translated(platform::windowOrigin(windowHandle()));
}

void TFormPrincipal::FerTransparent()
{
    if (!windowHandle())
        create();
    platform::setSeeThroughHole(windowHandle(), nativeHole());
}

bool TFormPrincipal::event(QEvent* e)
{
    const bool result = QMainWindow::event(e);
    // Sent before the window is mapped: with no window manager to resize it afterwards, the
    // first mapping must already carry the hole.
    if (e->type() == QEvent::Show) {
        FerTransparent();
        platform::floatOnTilingManager(windowHandle());
    }
    return result;
}

bool TFormPrincipal::eventFilter(QObject* watched, QEvent* e)
{
    // The hole follows the interior wherever the menu bar and the frame leave it.
    if (watched == Interior && (e->type() == QEvent::Resize || e->type() == QEvent::Move))
        FerTransparent();
    if (watched == windowHandle() && e->type() == QEvent::Expose
        && !platform::seeThroughHoleHolds(windowHandle()))
        FerTransparent();
    return QMainWindow::eventFilter(watched, e);
}

void TFormPrincipal::closeEvent(QCloseEvent* e)
{
    platform::guarded([this] { FormClose(); });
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
    EscriureValor(KeyAlwaysVisible, on ? QByteArray("S\xCD") : QByteArray("NO"));
    FerTransparent();
}

void TFormPrincipal::MenuCopiarTotaLaPantallaClick()
{
    MenuCopiarTotaLaPantalla->setChecked(!MenuCopiarTotaLaPantalla->isChecked());
}

void TFormPrincipal::MenuSortirClick() { close(); }

void TFormPrincipal::MenuCopiarALaCarpetaClick()
{
    QImage capture;
    if (MenuCopiarTotaLaPantalla->isChecked()) {
        const bool wasVisible = isVisible();
        // Set up before hiding, so that nothing the server does after it goes unseen.
        platform::WindowGoneWatch gone(windowHandle());
        // Back at the same place, whatever the window manager makes of a window shown again.
        const platform::KeptPlace place(this);
        hide();
        // Shown again on every path: hiding the user's only window for good is no outcome.
        struct ShowAgain {
            TFormPrincipal* w;
            bool visible;
            const platform::KeptPlace& place;
            ~ShowAgain()
            {
                if (visible) {
                    place.restore();
                    w->show();
                    w->raise();
                    w->activateWindow();
                }
            }
        } showAgain{this, wasVisible, place};
        // A screen that still shows some of the window is never handed over.
        gone.wait();
        capture = platform::captureRect(platform::primaryScreenRect());
    } else {
        capture = platform::captureRect(captureRect());
    }
    platform::placeImageOnClipboard(capture);
}

void TFormPrincipal::saveBmp(const QString& path)
{
    platform::FileReplacement file(path);
    file.create();
    platform::writeBmp(
        *ImatgeBmp, platform::screenBitsPerPixel(),
        {[](qint64) {}, [&](const char* data, qsizetype size) { file.write(data, size); }});
    file.commit();
}

void TFormPrincipal::MenuDesarEnUnFitxerClick()
{
    // The pixels are needed only while the command runs; kept after it, they would hold a
    // screenful of memory for good once the clipboard moves on to another capture.
    struct ReleaseAtEnd {
        TFormPrincipal* w;
        ~ReleaseAtEnd()
        {
            *w->ImatgeBmp = QImage();
            w->ImatgeJpg->Assign(QImage());
        }
    } releaseAtEnd{this};
    MenuCopiarALaCarpetaClick();
    if (!platform::clipboardOffersImage())
        return;
    ++Comptador;
    const QString nom = defaultName(
        namePrefix(MenuCopiarTotaLaPantalla->isChecked(), MenuCastellano->isChecked()), Comptador);
    // What the clipboard holds now, at the display's own pixel format.
    *ImatgeBmp = platform::clipboardImage().convertToFormat(platform::screenImageFormat());
    SaveDialog.FileName = nom;
    if (!SaveDialog.Execute(this))
        return;
    const QString path = SaveDialog.FileName;
    switch (formatForPath(path)) {
    case FileFormat::Bmp:
        saveBmp(path);
        break;
    case FileFormat::Jpg:
        ImatgeJpg->Assign(*ImatgeBmp);
        ImatgeJpg->SaveToFile(path);
        break;
    case FileFormat::None:
        // The user has confirmed a save, perhaps agreed to replace a file: leaving without a
        // word would let them believe the capture is on disk. The file is left as it was.
        throw platform::Failure(
            QStringLiteral("Nothing was saved to %1: the name must end in .bmp or .jpg.")
                .arg(path)
                .toStdString());
    }
}

void TFormPrincipal::MenuCatalaClick()
{
    setWindowTitle(QStringLiteral("Vistrall - ") + creditLine());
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
    EscriureValor(KeyLanguage, QByteArray("Catal\xE0"));
}

void TFormPrincipal::MenuCastellanoClick()
{
    setWindowTitle(QStringLiteral("Vistrall - ") + creditLine());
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
    EscriureValor(KeyLanguage, QByteArray("Castellano"));
}

void TFormPrincipal::MenuAboutClick()
{
    // The credits box is made by the program entry as this window's child named "AboutBox", so
    // that it stacks above a stay-on-top viewfinder; this window needs to know no more of it.
    if (auto* box = findChild<QDialog*>(QStringLiteral("AboutBox"), Qt::FindDirectChildrenOnly))
        box->exec();
}
