#include <QApplication>

#include <memory>

#include "adapter/D2XXUnit.h"
#include "adapter/LibFtdiDriver.h"
#include "adapter/Pause.h"
#include "tuning/ClockGenerator.h"
#include "window/MessageBoxReporter.h"

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    varnox::LibFtdiDriver driver;
    varnox::MessageBoxReporter reporter;
    varnox::ThreadPause pause;
    auto stream = std::make_unique<varnox::SampleStream>();
    varnox::D2XXUnit adapter(driver, reporter, *stream);
    varnox::BusLink link{*stream, adapter, pause};
    varnox::TuningState state;
    state.OutputDivider = 10;
    state.BandFactor = 20;
    state.PllCount = 1212;
    varnox::ApplyTuning(state, link, 127);
    return 0;
}
