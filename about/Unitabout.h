#pragma once
#include <QDialog>
#include <QMargins>
#include <QString>
#include <QStringList>
#include <optional>

class QFrame;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTimer;

// The credits dialog. One instance lives for the whole run (the program entry creates it with
// the main window as parent, so it stacks above a stay-on-top main window, and stores it in
// AboutBox); closing only hides it, so whatever the user changed in it is still there next time.
//
// Layout is in device-independent pixels for 96 dpi. The client area is fixed at 305 x 385;
// the splash may shorten it with setFixedHeight() while it is hidden and restore it the same way.
// The box is centred on the primary screen the first time it is shown and keeps its top-left
// corner from then on.
class TAboutBox : public QDialog {
    Q_OBJECT

public:
    explicit TAboutBox(QWidget* parent);
    ~TAboutBox() override;

    // Controls, in declaration order.
    QPushButton* OKButton;
    QLabel* ProductName;
    QLabel* Version;
    QLabel* Copyright;
    QLabel* Comments;
    QFrame* Panel1;
    QFrame* Bevel2;
    QFrame* Panel2;
    QLabel* ImageOmbrix;
    QLabel* ImageQuirvel;
    QLabel* ImageOrdinador;
    QLabel* ImageOrella;
    QTimer* Timer1;
    QPlainTextEdit* Memo1;
    QLabel* ImagePallassoPirot;
    QLabel* ImageTitol;
    QLabel* ImageSelda;
    QLabel* ImageInteligencia;

public Q_SLOTS:
    // Event handlers; each can also be called directly.
    void FormCreate();
    void FormShow();
    void FormClose();
    void FormDestroy();
    void FormClick();
    void Panel1Click();
    void Panel2Click();
    void ImageTitolClick();
    void VersionClick();
    void ImagePallassoPirotClick();
    void CopyrightClick();
    void ProductNameClick();
    void CommentsClick();
    void ImageQuirvelClick();
    void ImageOmbrixClick();
    void ImageInteligenciaClick();
    void ImageSeldaClick();
    void Timer1Timer();

public:
    // OK, Enter, Escape and the close box all end here: the timer stops with every close.
    void done(int result) override;
    // Later showings put the box back exactly where it was last seen.
    void setVisible(bool visible) override;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void MostrarPallasso();
    void PosarTextDeCredits();
    void ObrirPaginaWeb();
    void Centrar(const QMargins& frame);
    void EsperarMarc(int intents);

    // The first showing places the window before its frame is known; the frame's first
    // appearance corrects the centring once.
    enum class Centratge { PerFer, EsperantMarc, Fet };
    Centratge centratge = Centratge::PerFer;
    bool clicArmat = false;
    // Top-left of the client area when the box was last hidden. Reused by client position
    // (not frame position), so a frame that Qt has not yet measured cannot shift it.
    std::optional<QPoint> llocAnterior;
};

extern TAboutBox* AboutBox;

// Maps the faces the box is designed with to free ones: "Comic Sans MS" to Comic Neue, which
// the program carries in its resources and registers here (once), "MS Sans Serif" and "System"
// to the system's DejaVu Sans.
void RegistrarFonts();

// The box's texts, all in one place. Catalan, whatever the interface language.
namespace TextosAbout {
QString Titol();          // window caption
QString NomProducte();    // ProductName
QString Versio();         // Version: version number and release date
QString Credit();         // Copyright: the maker and the web address
QString Lema();           // Comments at start: one sentence of 99 characters
QString TextDeCredits();  // Comments later: the brand and the school that helped
QString PistaMarca();     // ProductName's hint: the brand's web address
QString PistaAutor();     // Copyright's hint: the maker's web address
QString PistaPallasso();  // ImagePallassoPirot's hint
QString BotoDacord();     // OKButton
QStringList Memo();       // Memo1, line by line
QString AdrecaWeb();      // the maker's web page, opened by both links
QString LiniaDeCredit();  // the main window's caption after "Vistrall - "
} // namespace TextosAbout
