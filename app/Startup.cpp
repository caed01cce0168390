#include "app/Startup.h"

#include "about/Unitabout.h"
#include "app/Esperar.h"
#include "capture/UniVistrall.h"
#include "platform/system/Session.h"
#include "platform/system/Termination.h"
#include "platform/ui/FailureReport.h"
#include "platform/ui/Fonts.h"
#include "platform/x11/CaptureMemory.h"
#include "platform/x11/Clipboard.h"
#include "platform/x11/Display.h"
#include "settings/Settings.h"

#include <QIcon>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <cstdio>

void showSplash()
{
    const int height = AboutBox->height();
    AboutBox->OKButton->hide();
    AboutBox->setFixedHeight(height - 28);
    AboutBox->show();
    AboutBox->raise();
    AboutBox->Timer1->stop();
    Esperar(1000);
    AboutBox->hide();
    AboutBox->setFixedHeight(height);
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
    platform::chooseWindowSystem();
    // Without a display the toolkit would abort with a core dump and a misleading hint.
    if (!platform::displayReachable()) {
        std::fputs("Vistrall: no display could be opened.\n", stderr);
        return 1;
    }
    GuardedApplication app(argc, argv);
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/app/pictures/vistrall.bmp")));
    platform::installDesignFonts();
    // The application owns both windows until the end; the about box is the main window's child.
    std::unique_ptr<TFormPrincipal> mainWindow;
    try {
        mainWindow = std::make_unique<TFormPrincipal>();
        FormPrincipal = mainWindow.get();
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
    // The first copy then finds its memory ready, as every later one does.
    platform::prepareCaptureMemoryWhenShown(FormPrincipal->windowHandle());
    // Asked to end from outside (the session ends, a terminal closes): the same way out as the
    // exit command, so the copied capture is kept there too.
    platform::onTerminationRequest([] { QCoreApplication::quit(); });
    app.exec();
    // The copied capture outlives the program, as a bitmap on the clipboard does.
    platform::keepClipboardAfterExit();
    return 0;
}

GuardedApplication::GuardedApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool GuardedApplication::notify(QObject* receiver, QEvent* event)
{
    bool handled = true;
    platform::guarded([&] { handled = QApplication::notify(receiver, event); });
    return handled;
}
