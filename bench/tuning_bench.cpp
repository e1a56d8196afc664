// Cost of building the tuning stream, and of a whole tuning against a driver that only records.
#include <benchmark/benchmark.h>

#include <memory>

#include "adapter/D2XXUnit.h"
#include "bus/I2cPrimitives.h"
#include "tuning/ClockGenerator.h"

namespace varnox {
namespace {

class NullDriver final : public FtDriver {
public:
    FT_STATUS FT_Open(int, FT_HANDLE* handle) override { *handle = 1; return FT_OK; }
    FT_STATUS FT_SetBitMode(FT_HANDLE, std::uint8_t, std::uint8_t) override { return FT_OK; }
    FT_STATUS FT_SetBaudRate(FT_HANDLE, std::uint32_t) override { return FT_OK; }
    FT_STATUS FT_Write(FT_HANDLE, const void* buffer, std::uint32_t n, std::uint32_t* written) override
    {
        benchmark::DoNotOptimize(buffer);
        *written = n;
        return FT_OK;
    }
    FT_STATUS FT_Close(FT_HANDLE) override { return FT_OK; }
};

class SilentReporter final : public ErrorReporter {
public:
    void ShowError(const std::string&) override {}
};

class NoPause final : public Pause {
public:
    void Sleep(unsigned) override {}
};

void BuildTuningStream(benchmark::State& bench)
{
    auto s = std::make_unique<SampleStream>();
    TuningState state;
    state.PllCount = 1212;
    state.OutputDivider = 10;
    for (auto _ : bench) {
        s->SampleCount = 0;
        EncodePllRegisters(state);
        I2cIdle(*s);
        I2cStart(*s);
        for (std::uint8_t b : {std::uint8_t{0xD2}, std::uint8_t{0x40}, std::uint8_t(state.PllReg40),
                               std::uint8_t(state.PllReg41), std::uint8_t(state.PllReg42)})
            I2cWriteByte(*s, b);
        I2cStop(*s);
        for (std::uint8_t reg : {std::uint8_t{0x0C}, std::uint8_t{0x13}}) {
            I2cStart(*s);
            I2cWriteByte(*s, 0xD2);
            I2cWriteByte(*s, reg);
            I2cWriteByte(*s, 0x7F);
            I2cStop(*s);
        }
        benchmark::DoNotOptimize(s->SampleBuffer.data());
    }
    bench.SetItemsProcessed(bench.iterations() * 317);
}
BENCHMARK(BuildTuningStream);

void WholeApplyTuning(benchmark::State& bench)
{
    NullDriver driver;
    SilentReporter reporter;
    NoPause pause;
    auto s = std::make_unique<SampleStream>();
    D2XXUnit adapter(driver, reporter, *s);
    BusLink link{*s, adapter, pause};
    TuningState state;
    state.OutputDivider = 10;
    int count = 400;
    for (auto _ : bench) {
        state.PllCount = count;
        count = count == 2000 ? 400 : count + 1;
        ApplyTuning(state, link, 127);
    }
    bench.SetItemsProcessed(bench.iterations());
}
BENCHMARK(WholeApplyTuning);

}  // namespace
}  // namespace varnox
