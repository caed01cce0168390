// What keeping a save or a setting safe costs, on the machine's own disk (no display needed):
// a settings write and the folder lock it takes, and a save with and without unnamed temporary
// files (vfat has none; the save then also looks through the folder for temporaries that a
// crashed save left). Medians over the rounds, with the p10-p90 spread, in ms.
//   [ROUNDS=201] build/bench/vistrall_bench_files [folder]     (default: a folder under /tmp)
#include "platform/files/FileWrite.h"
#include "platform/files/ProfileFile.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtGlobal>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

int rounds = 201;

void report(const char* what, const std::function<void()>& work)
{
    std::vector<double> ms;
    for (int i = 0; i < rounds; ++i) {
        const auto start = std::chrono::steady_clock::now();
        work();
        ms.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count());
    }
    std::sort(ms.begin(), ms.end());
    std::printf("%-58s %8.3f  (%.3f-%.3f)\n", what, ms[ms.size() / 2], ms[ms.size() / 10],
                ms[ms.size() * 9 / 10]);
}

} // namespace

int main(int argc, char** argv)
{
    if (const int asked = qEnvironmentVariableIntValue("ROUNDS"); asked > 0)
        rounds = asked;
    QTemporaryDir temporary(argc > 1 ? QString::fromLocal8Bit(argv[1]) + "/bench-XXXXXX"
                                     : QDir::tempPath() + "/vistrall-bench-XXXXXX");
    const QString dir = temporary.path();
    const QString ini = dir + "/Vistrall.ini";
    platform::writeProfileString(ini, "Vistrall", "Llengua", "Castellano");

    int n = 0;
    report("settings write (lock, read, change, replace, fsync)", [&] {
        platform::writeProfileString(ini, "Vistrall", "Sempre Visible", (++n % 2) ? "NO" : "S\xCD");
    });
    report("folder lock alone (open, lock, unlock, close)",
           [&] { platform::FolderLock lock(ini); });

    const QByteArray data(1 << 20, 'x');
    const QString shot = dir + "/shot.bmp";
    report("1 MB save, unnamed temporary file", [&] { platform::replaceFile(shot, data); });
    platform::setUnnamedTemporaryFilesForTesting(false);
    report("1 MB save, named temporary file", [&] { platform::replaceFile(shot, data); });
    for (int i = 0; i < 200; ++i)
        QFile(dir + QStringLiteral("/photo%1.jpg").arg(i)).open(QIODevice::WriteOnly);
    report("1 MB save, named temporary file, 200 files beside",
           [&] { platform::replaceFile(shot, data); });
    return 0;
}
