#pragma once
#include <QDialog>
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
    void showClown();
    void showCreditsText();
    void openWebPage();

    bool placed = false;
    bool clickArmed = false;
    // Top-left of the client area when the box was last hidden.
    std::optional<QPoint> lastPosition;
};

extern TAboutBox* AboutBox;
