// How long a sweep of the panorama takes, and what it costs: the whole range and one
// broadcast band at 192 kHz, with the real libftdi1 backend on the emulated adapter, the
// real 10 ms pauses, and the simulated band in real time played out to a PulseAudio server
// of its own. Prints the time of each sweep, its steps (mean and slowest), and the CPU the
// program used meanwhile, all threads together, as a share of one core.
// With --picture, the Panorama window after the last sweep of the whole range, as a PNG
// (the README's picture: scripts/make-panorama-picture.sh).
//   build/bench/varnox_panorama_sweep_run [--sweeps N] [--picture FILE.png]
#include <QApplication>
#include <QComboBox>
#include <QEventLoop>
#include <QPushButton>
#include <QTimer>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <numeric>

#include "adapter/Pause.h"
#include "adapter/libftdi/LibFtdiDriver.h"
#include "listen/ListenWindow.h"
#include "listen/PanoramaWindow.h"
#include "sound/ListenEngine.h"
#include "tests/sound/PulseServer.h"
#include "tests/support/Recorders.h"
#include "window/QtEventLoop.h"
#include "UsbEmulator.h"

namespace {

using namespace varnox;

double CpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
}

void Wait(const std::function<bool()>& done)
{
    while (!done()) {
        QEventLoop loop;
        QTimer::singleShot(5, &loop, &QEventLoop::quit);
        loop.exec();
    }
}

}  // namespace

int main(int argc, char** argv)
{
    if (!std::getenv("QT_QPA_PLATFORM"))
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    int sweeps = 3;
    QString picture;
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--sweeps") == 0)
            sweeps = std::max(1, std::atoi(argv[i + 1]));
        if (std::strcmp(argv[i], "--picture") == 0)
            picture = QString::fromLocal8Bit(argv[i + 1]);
    }
    QApplication app(argc, argv);
    test::PulseServer server;
    if (!server.Up()) {
        std::fprintf(stderr, "pulseaudio did not start: %s\n", server.Log().c_str());
        return 1;
    }
    test::UsbEmulator::Reset();
    LibFtdiDriver driver;
    test::RecordingReporter boxes;
    ThreadPause pause;
    QtEventLoop loop;
    Session session(driver, boxes, pause, loop);
    session.Gate().Run([&] { session.Rx().Start(); });
    const test::ScratchDir dir("varnox_panorama_run");
    ListenOptions options{QString::fromStdString(dir.File("VarnoxSDR.conf", "")), {}, {}, true};
    ListenWindow listen(session, options);
    listen.RateBox->setCurrentIndex(listen.RateBox->findData(192000));
    listen.OpenOrRaise();
    Wait([&] { return listen.Engine().Status().state == ListenState::Running; });
    PanoramaWindow& panorama = listen.Panorama();
    panorama.OpenOrRaise();

    for (const char* range : {"Whole range", "49 m"}) {
        panorama.RangeBox->setCurrentIndex(panorama.RangeBox->findText(QString::fromLatin1(range), Qt::MatchStartsWith));
        for (int sweep = 0; sweep < sweeps; ++sweep) {
            const double cpu = CpuSeconds();
            const auto start = std::chrono::steady_clock::now();
            panorama.StartSweep();
            Wait([&] { return !panorama.Sweep().Running(); });
            const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            const std::vector<double>& ms = panorama.Sweep().StepMs();
            const double mean = std::accumulate(ms.begin(), ms.end(), 0.0) / static_cast<double>(ms.size());
            std::printf("%-12s %3zu steps  %6.2f s  step mean %5.1f ms, slowest %5.1f ms  CPU %4.0f %% of a core\n", range,
                        ms.size(), wall, mean, *std::max_element(ms.begin(), ms.end()),
                        100 * (CpuSeconds() - cpu) / wall);
        }
        if (!picture.isEmpty() && std::strcmp(range, "Whole range") == 0 && !panorama.grab().save(picture)) {
            std::fprintf(stderr, "cannot write %s\n", picture.toLocal8Bit().constData());
            return 1;
        }
    }
    std::printf("%s\n", panorama.StatusLabel->text().toStdString().c_str());
    for (const std::string& box : boxes.reports)
        std::fprintf(stderr, "box: %s\n", box.c_str());
    return boxes.reports.empty() ? 0 : 1;
}
