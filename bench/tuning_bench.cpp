// What the program's own work costs per action: building streams and running whole actions
// against a driver that takes every write at once and pauses that return at once.
#include <benchmark/benchmark.h>

#include <memory>

#include "adapter/D2XXUnit.h"
#include "bus/I2cPrimitives.h"
#include "tuning/ClockGenerator.h"
#include "tuning/EepromStore.h"
#include "tuning/Preselector.h"
#include "upload/ImageUpload.h"

namespace varnox {
namespace {

// Stands in for the adapter library: each call reports success at once, so the actions run their
// normal path with no device attached.
class NullDriver final : public FtDriver {
public:
    // Hands back the non-zero handle 1 along with FT_OK, so the caller has a value to pass to the
    // later calls.
    FT_STATUS FT_Open(int, FT_HANDLE* handle) override { *handle = 1; return FT_OK; }
    FT_STATUS FT_OpenEx(const std::string&, FT_HANDLE* handle) override { *handle = 1; return FT_OK; }
    FT_STATUS FT_SetBitMode(FT_HANDLE, std::uint8_t, std::uint8_t) override { return FT_OK; }
    FT_STATUS FT_SetBaudRate(FT_HANDLE, std::uint32_t) override { return FT_OK; }
    FT_STATUS FT_Write(FT_HANDLE, const void* buffer, std::uint32_t n, std::uint32_t* written) override
    {
        benchmark::DoNotOptimize(buffer);
        *written = n;
        return FT_OK;
    }
    FT_STATUS FT_Close(FT_HANDLE) override { return FT_OK; }
    FT_STATUS ListAdapters(std::vector<AdapterInfo>* adapters) override
    {
        // Empties the caller's list, so entries left from an earlier call don't survive as found
        // adapters.
        adapters->clear();
        return FT_OK;
    }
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
        // Rewinds the one reused stream; without this each pass would append after the last one's
        // samples.
        s->SampleCount = 0;
        // Must run before the bytes below are listed, since they read PllReg40 to PllReg42 from
        // the state.
        EncodePllRegisters(state);
        I2cIdle(*s);
        I2cStart(*s);
        for (std::uint8_t b : {std::uint8_t{0xD2}, std::uint8_t{0x40}, std::uint8_t(state.PllReg40),
                               std::uint8_t(state.PllReg41), std::uint8_t(state.PllReg42)})
            I2cWriteByte(*s, b);
        I2cStop(*s);
        // Each register gets its own start and stop, so one pass builds three transactions: five
        // bytes, then twice three.
        for (std::uint8_t reg : {std::uint8_t{0x0C}, std::uint8_t{0x13}}) {
            I2cStart(*s);
            I2cWriteByte(*s, 0xD2);
            I2cWriteByte(*s, reg);
            I2cWriteByte(*s, 0x7F);
            I2cStop(*s);
        }
        benchmark::DoNotOptimize(s->SampleBuffer.data());
    }
    // The 317 items per pass are a fixed figure, not read from SampleCount, so it doesn't follow a
    // change to the sequence above.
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
        // Steps through 400 to 2000 and then wraps to 400, so successive passes never apply the
        // same count.
        count = count == 2000 ? 400 : count + 1;
        ApplyTuning(state, link, 127);
    }
    bench.SetItemsProcessed(bench.iterations());
}
BENCHMARK(WholeApplyTuning);

// The whole actions of the window against the recording-free driver, pauses skipped, so
// only the program's own work is measured.
struct Bench {
    NullDriver driver;
    SilentReporter reporter;
    NoPause pause;
    // Declared before adapter and link because members are initialised in declaration order and
    // both dereference this pointer.
    std::unique_ptr<SampleStream> stream = std::make_unique<SampleStream>();
    D2XXUnit adapter{driver, reporter, *stream};
    BusLink link{*stream, adapter, pause};
    TuningState state;
};

void ConverterWrite(benchmark::State& bench)
{
    Bench b;
    int value = 0;
    for (auto _ : bench) {
        WritePreselector(b.link, value);
        // The mask keeps the value in one byte: after 255 comes 256 & 0xFF, which is 0.
        value = (value + 1) & 0xFF;
    }
}
BENCHMARK(ConverterWrite);

void EepromStore(benchmark::State& bench)
{
    Bench b;
    b.state.PllCount = 1212;
    b.state.OutputDivider = 10;
    for (auto _ : bench)
        StoreTuning(b.state, b.link, 127);
}
BENCHMARK(EepromStore);

void ImageUploadPages(benchmark::State& bench)
{
    class NoProgress final : public UploadProgress {
    public:
        void SetPosition(int) override {}
    } progress;
    Bench b;
    ImageData image;
    for (std::size_t i = 0; i < ImageSize; ++i)
        image.Bytes[i] = static_cast<std::uint8_t>(i);
    for (auto _ : bench)
        UploadImage(b.state, b.link, image, 0xD2, progress);
}
BENCHMARK(ImageUploadPages);

void CurveOverTheBand(benchmark::State& bench)
{
    for (auto _ : bench)
        for (int position = 400; position <= 2000; ++position)
            benchmark::DoNotOptimize(TrackedPreselectorValue(position, 20));
    // Counts one item per position, both ends included: 2000 - 400 + 1 = 1601.
    bench.SetItemsProcessed(bench.iterations() * 1601);
}
BENCHMARK(CurveOverTheBand);

}  // namespace
}  // namespace varnox
