/*
 * Starts the program. It creates the application, the main window and the about box, shows the
 * about box for one second as a splash, applies the remembered options, and then runs the event
 * loop. A std::exception during setup shows a critical message and returns 1 before the main
 * window appears.
 */
#include "app/Arrencada.h"

#include "about/Unitabout.h"
#include "app/Esperar.h"
#include "app/Informe.h"
#include "capture/UniVistrall.h"
#include "platform/CaptureMemory.h"
#include "settings/Settings.h"

#include <QIcon>
#include <QPushButton>
#include <QTimer>
#include <QMessageBox>

void Presentacio()
{
    // The height is saved so it can be restored exactly. From 385, the splash is shown at 357.
    const int alcada = AboutBox->height();
    AboutBox->OKButton->hide();
    AboutBox->setFixedHeight(alcada - 28);
    AboutBox->show();
    AboutBox->raise();
    // show() has just started the timer through showEvent and FormShow. Stopping it keeps the
    // pictures still during the splash.
    AboutBox->Timer1->stop();
    // The wait keeps processing events, so the splash is painted and stays responsive.
    Esperar(1000);
    // This hide records the box's position, so the first real showing of the box reappears where
    // the splash was.
    AboutBox->hide();
    AboutBox->setFixedHeight(alcada);
    AboutBox->OKButton->show();
}

void RestaurarOpcions()
{
    // The value is read with "NO" as its default and a limit of 50. Any stored value other than
    // the fixed byte string toggles the option once through the menu's own click handler.
    if (LlegirValor("Sempre Visible", "NO", 50) != QByteArray("S\xCD"))
        FormPrincipal->MenuSempreVisibleClick();
    LlenguaLlegida = LlegirValor("Llengua", "NO", 50);
    if (LlenguaLlegida == QByteArray("Castellano"))
        FormPrincipal->MenuCastellanoClick();
}

int Executar(int argc, char** argv)
{
    TApplication app(argc, argv);
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/app/pictures/vistrall.bmp")));
    RegistrarFonts();
    // The application owns both windows until the end; the about box is the main window's child.
    std::unique_ptr<TFormPrincipal> principal;
    try {
        principal = std::make_unique<TFormPrincipal>();
        FormPrincipal = principal.get();
        // Ownership passes to the main window, which deletes the box along with itself.
        AboutBox = new TAboutBox(FormPrincipal);
        Presentacio();
        RestaurarOpcions();
    } catch (const std::exception& e) {
        QMessageBox::critical(nullptr, TitolAplicacio(),
                              QStringLiteral("Vistrall could not start: %1")
                                  .arg(TextDeFallada(QString::fromLocal8Bit(e.what()))));
        return 1;
    }
    FormPrincipal->show();
    // The first copy then finds its memory ready, as every later one does.
    platform::prepareCaptureMemoryWhenShown(FormPrincipal->windowHandle());
    // The event loop's result is not used; the program returns 0 after it ends.
    app.exec();
    return 0;
}
