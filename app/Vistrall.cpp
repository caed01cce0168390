#include "app/Startup.h"

#include <QtGlobal>

int main(int argc, char** argv)
{
    // The icon lives in the core library's resources, which a static library links only on request.
    Q_INIT_RESOURCE(app);
    return runProgram(argc, argv);
}
