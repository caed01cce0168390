#include "app/Arrencada.h"

#include "app/Informe.h"
#include "capture/UniVistrall.h"
#include "settings/Settings.h"

#include <QMessageBox>

void RestaurarOpcions()
{
    if (LlegirValor("Sempre Visible", "NO", 50) != QByteArray("S\xCD"))
        FormPrincipal->MenuSempreVisibleClick();
    LlenguaLlegida = LlegirValor("Llengua", "NO", 50);
    if (LlenguaLlegida == QByteArray("Castellano"))
        FormPrincipal->MenuCastellanoClick();
}

int Executar(int argc, char** argv)
{
    TApplication app(argc, argv);
    std::unique_ptr<TFormPrincipal> principal;
    try {
        principal = std::make_unique<TFormPrincipal>();
        FormPrincipal = principal.get();
        RestaurarOpcions();
    } catch (const std::exception& e) {
        QMessageBox::critical(nullptr, TitolAplicacio(),
                              QStringLiteral("Vistrall could not start: %1")
                                  .arg(TextDeFallada(QString::fromLocal8Bit(e.what()))));
        return 1;
    }
    FormPrincipal->show();
    app.exec();
    return 0;
}
