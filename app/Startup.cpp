#include "app/Startup.h"

#include "about/Unitabout.h"
#include "app/Esperar.h"
#include "capture/UniVistrall.h"
#include "platform/FailureReport.h"
#include "platform/Fonts.h"
#include "settings/Settings.h"

#include <QIcon>
#include <QPushButton>
#include <QTimer>
#include <QMessageBox>

void showSplash()
{
    const int alcada = AboutBox->height();
    AboutBox->OKButton->hide();
    AboutBox->setFixedHeight(alcada - 28);
    AboutBox->show();
    AboutBox->raise();
    AboutBox->Timer1->stop();
    Esperar(1000);
    AboutBox->hide();
    AboutBox->setFixedHeight(alcada);
    AboutBox->OKButton->show();
}

void restoreOptions()
{
    if (LlegirValor("Sempre Visible", "NO", 50) != QByteArray("S\xCD"))
        FormPrincipal->MenuSempreVisibleClick();
    LlenguaLlegida = LlegirValor("Llengua", "NO", 50);
    if (LlenguaLlegida == QByteArray("Castellano"))
        FormPrincipal->MenuCastellanoClick();
}

int runProgram(int argc, char** argv)
{
    GuardedApplication app(argc, argv);
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/app/pictures/vistrall.bmp")));
    platform::installDesignFonts();
    // The application owns both windows until the end; the about box is the main window's child.
    std::unique_ptr<TFormPrincipal> principal;
    try {
        principal = std::make_unique<TFormPrincipal>();
        FormPrincipal = principal.get();
        AboutBox = new TAboutBox(FormPrincipal);
        showSplash();
        restoreOptions();
    } catch (const std::exception& e) {
        QMessageBox::critical(nullptr, platform::applicationTitle(),
                              QStringLiteral("Vistrall could not start: %1")
                                  .arg(platform::failureText(QString::fromLocal8Bit(e.what()))));
        return 1;
    }
    FormPrincipal->show();
    app.exec();
    return 0;
}

GuardedApplication::GuardedApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool GuardedApplication::notify(QObject* receiver, QEvent* event)
{
    bool handled = true;
    platform::guarded([&] { handled = QApplication::notify(receiver, event); });
    return handled;
}
