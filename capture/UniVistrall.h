#pragma once
#include "capture/JpegImage.h"
#include "platform/ui/SaveDialog.h"

#include <QImage>
#include <QMainWindow>
#include <memory>

class QAction;
class QMenu;
class QMenuBar;
class ViewfinderInterior;
class WrappingMenuBar;

// The viewfinder: a small framed window whose white interior is see-through. The user places
// it over what should be captured; its menu copies or saves the pixels under the interior.
class TFormPrincipal : public QMainWindow {
    Q_OBJECT

public:
    TFormPrincipal();
    ~TFormPrincipal() override;

    // Controls, in menu order.
    WrappingMenuBar* MainMenu1;
    QAction* MenuCopiarALaCarpeta;
    QAction* MenuDesarEnUnFitxer;
    platform::SaveDialog SaveDialog;
    QAction* MenuSortir;
    QMenu* MenuOpcions;
    QMenu* MenuLlenguatge;
    QAction* MenuCatala;
    QAction* MenuCastellano;
    QAction* MenuSempreVisible;
    QAction* MenuAbout;
    QAction* MenuCopiarTotaLaPantalla;

    // Handlers: each runs as a click does, also when called directly.
    void FormCreate();
    void FormClose();
    void MenuSempreVisibleClick();
    void MenuCopiarTotaLaPantallaClick();
    void MenuSortirClick();
    void MenuCopiarALaCarpetaClick();
    void MenuDesarEnUnFitxerClick();
    void MenuCatalaClick();
    void MenuCastellanoClick();
    void MenuAboutClick();

    // The interior as the screen shows it: screen coordinates, device pixels.
    QRect captureRect() const;
    // The see-through part of the window, window coordinates, device pixels.
    QRect nativeHole() const;

    // Writes ImatgeBmp to path as a BMP file at the display's bits per pixel.
    void saveBmp(const QString& path);

    // Save attempts so far, the capture being saved and the encoder (released by FormClose).
    int32_t Comptador = 0;
    std::unique_ptr<JpegImage> ImatgeJpg;
    std::unique_ptr<QImage> ImatgeBmp;

protected:
    void closeEvent(QCloseEvent* event) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FerTransparent();

    ViewfinderInterior* Interior;
};

// The one main window.
extern TFormPrincipal* FormPrincipal;

// The credit line of the window caption: the maker, the maker's project and year, the address.
QString creditLine();
