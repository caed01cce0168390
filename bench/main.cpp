// The benchmark program. By default the rounds at the screen's own size (Rounds.cpp);
// --capture [Google Benchmark flags] the per-command runs at 1920x1080 (Commands.cpp), which
// start the program again with --desktop to draw the desktop from a process of its own.
#include "Session.h"

#include <QApplication>

#include <cstring>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc > 1 && std::strcmp(argv[1], "--desktop") == 0)
        return bench::runDesktop();
    if (argc > 1 && std::strcmp(argv[1], "--capture") == 0) {
        argv[1] = argv[0]; // the flags that follow are Google Benchmark's
        return bench::runCommands(argc - 1, argv + 1);
    }
    if (argc > 1)
        return bench::fail("unknown option " + std::string(argv[1])
                           + " (none for the rounds, --capture [flags] for the commands)");
    return bench::runRounds();
}
