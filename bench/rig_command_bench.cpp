// The remote-control server's own work per command: split the line, parse it, plan the
// tuning, format the reply. The rig does no I/O, so this is what the server adds to the
// 10 ms floor of one tuning.
#include <benchmark/benchmark.h>

#include <string_view>

#include "remote/LineSplitter.h"
#include "remote/RigSession.h"
#include "tuning/FrequencyPlan.h"

namespace varnox {
namespace {

class PlanningRig final : public RigTarget {
public:
    double FrequencyHz() override { return 6075000; }
    SetResult SetFrequencyHz(double hz) override
    {
        auto plan = PlanFrequency(hz, 3, 15);  // the start-up band and offset
        benchmark::DoNotOptimize(plan);
        return plan ? SetResult::Done : SetResult::NoBand;
    }
};

void RunCommand(benchmark::State& bench, std::string_view bytes)
{
    PlanningRig rig;
    RigSession session(rig);
    LineSplitter splitter;
    for (auto _ : bench) {
        std::string_view input = bytes;
        while (auto line = splitter.Next(input)) {
            RigSession::Reply reply = session.Run(line->text);
            benchmark::DoNotOptimize(reply.text.data());
        }
    }
}

void ReadFrequency(benchmark::State& bench) { RunCommand(bench, "f\n"); }
void SetFrequency(benchmark::State& bench) { RunCommand(bench, "F 7050000.000000\n"); }
// A logger's poll: three commands on one line, each in its extended block.
void LoggerPoll(benchmark::State& bench) { RunCommand(bench, "+f +m +v\n"); }

BENCHMARK(ReadFrequency);
BENCHMARK(SetFrequency);
BENCHMARK(LoggerPoll);

}  // namespace
}  // namespace varnox
