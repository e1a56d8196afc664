// The receive stream under its host's threads: a close, a deactivation or a storm of both
// from other threads while one reads, the reads ending with an error once it is closed and
// nothing touched after it went. The sanitizer builds are the judge of the memory.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <complex>
#include <thread>
#include <vector>

#include <SoapySDR/Formats.hpp>

#include "SoapyRig.h"
#include "UsbEmulator.h"
#include "adapter/libftdi/LibFtdiDriver.h"
#include "soapy/VarnoxDevice.h"

namespace varnox {
namespace {

using namespace std::chrono_literals;
namespace UsbEmulator = test::UsbEmulator;

struct Counts {
    std::atomic<int> started = 0;
    std::atomic<int> stopped = 0;
};

// A sound card that hands over a block after `pace` (none: a full buffer, at once), or
// nothing at all, each read then waiting its whole time-out.
class PacedCapture final : public IqSource {
public:
    PacedCapture(Counts& counts, std::chrono::microseconds pace, bool silent)
        : counts_(counts), pace_(pace), silent_(silent) {}
    bool Start(std::string*) override
    {
        ++counts_.started;
        return true;
    }
    void Stop() override { ++counts_.stopped; }
    long Read(std::complex<float>* out, std::size_t maxFrames, std::chrono::microseconds timeout) override
    {
        if (silent_) {
            std::this_thread::sleep_for(timeout);
            return 0;
        }
        if (pace_ > 0us)
            std::this_thread::sleep_for(std::min(pace_, timeout));
        std::fill_n(out, maxFrames, std::complex<float>(0.5f, 0));
        return static_cast<long>(maxFrames);
    }
    std::uint64_t LostFrames() const override { return 0; }
    int SampleRate() const override { return 48000; }
    std::string LastError() const override { return ""; }

private:
    Counts& counts_;
    const std::chrono::microseconds pace_;
    const bool silent_;
};

// Reads until the stream is closed under it, and counts what came back.
struct Reader {
    std::atomic<long> samples = 0;
    std::atomic<long> timeouts = 0;
    std::atomic<long> others = 0;  // anything but samples, a time-out or the closing error
    std::thread thread;

    void Start(VarnoxDevice& device, SoapySDR::Stream* stream, long timeoutUs)
    {
        thread = std::thread([this, &device, stream, timeoutUs] {
            std::vector<std::complex<float>> buffer(512);
            void* buffs[] = {buffer.data()};
            for (;;) {
                int flags = 0;
                long long timeNs = 0;
                const int n = device.readStream(stream, buffs, buffer.size(), flags, timeNs, timeoutUs);
                if (n == SOAPY_SDR_STREAM_ERROR)
                    return;
                if (n > 0)
                    samples += n;
                else if (n == SOAPY_SDR_TIMEOUT)
                    ++timeouts;
                else
                    ++others;
            }
        });
    }
    // Until `count` more samples or time-outs came than now; a stream that never delivers
    // again shows as the test's time-out.
    static void WaitForMore(const std::atomic<long>& what, long count = 1)
    {
        const long until = what + count;
        while (what < until)
            std::this_thread::yield();
    }
};

// Activates and deactivates until the stream is closed; what else comes back is counted.
void Storm(VarnoxDevice& device, SoapySDR::Stream* stream, std::atomic<long>& steps, std::atomic<long>& wrong)
{
    for (;;) {
        const int activated = device.activateStream(stream, 0, 0, 0);
        const int deactivated = device.deactivateStream(stream, 0, 0);
        if (activated == SOAPY_SDR_STREAM_ERROR || deactivated == SOAPY_SDR_STREAM_ERROR)
            return;
        if (activated != 0 || deactivated != 0)
            ++wrong;
        ++steps;
    }
}

enum class Other {
    Close,             // the host closes while a read is under way
    Deactivate,        // deactivates, activates again, then closes
    Storm,             // 300 activations and deactivations, then closes
    StormAndCloseFromAThird,  // one thread storms, a third closes
};

TEST(SoapyStreamThreads, ACloseOrDeactivationFromAnotherThreadNeverPullsTheStreamFromUnderARead)
{
    const struct {
        const char* what;
        Other other;
        std::chrono::microseconds pace;
        bool silent;
        long readTimeoutUs;
    } cases[] = {
        {"close, reads at once", Other::Close, 0us, false, 100000},
        {"close, paced reads", Other::Close, 2ms, false, 100000},
        {"close, a read waiting in the capture", Other::Close, 0us, true, 200000},
        {"deactivate, reads at once", Other::Deactivate, 0us, false, 100000},
        {"deactivate, paced reads", Other::Deactivate, 2ms, false, 100000},
        {"deactivate, a read waiting in the capture", Other::Deactivate, 0us, true, 200000},
        {"storm, reads at once", Other::Storm, 0us, false, 100000},
        {"storm, paced reads", Other::Storm, 500us, false, 1000},
        {"storm and a third closes, reads at once", Other::StormAndCloseFromAThird, 0us, false, 100000},
        {"storm and a third closes, paced reads", Other::StormAndCloseFromAThird, 500us, false, 1000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        UsbEmulator::Reset();
        test::LogLines log;
        Counts counts;
        VarnoxDevice device(std::make_unique<LibFtdiDriver>(), DeviceArgs{},
                            [&](int, bool, std::shared_ptr<const LocalOscillatorFeed>, std::string*) {
            return std::make_unique<PacedCapture>(counts, c.pace, c.silent);
        });
        SoapySDR::Stream* stream = device.setupStream(SOAPY_SDR_RX, SOAPY_SDR_CF32, {0}, {});
        ASSERT_EQ(device.activateStream(stream, 0, 0, 0), 0);
        Reader reader;
        reader.Start(device, stream, c.readTimeoutUs);
        // Under way: a read has come back at least once.
        Reader::WaitForMore(c.silent ? reader.timeouts : reader.samples);

        switch (c.other) {
        case Other::Close:
            device.closeStream(stream);
            break;
        case Other::Deactivate:
            EXPECT_EQ(device.deactivateStream(stream, 0, 0), 0);
            Reader::WaitForMore(reader.timeouts, 2);  // not active: reads time out
            EXPECT_EQ(device.activateStream(stream, 0, 0, 0), 0);
            Reader::WaitForMore(c.silent ? reader.timeouts : reader.samples);
            device.closeStream(stream);
            break;
        case Other::Storm: {
            for (int i = 0; i < 300; ++i) {
                EXPECT_EQ(device.activateStream(stream, 0, 0, 0), 0);
                EXPECT_EQ(device.deactivateStream(stream, 0, 0), 0);
            }
            device.closeStream(stream);
            break;
        }
        case Other::StormAndCloseFromAThird: {
            std::atomic<long> steps = 0;
            std::atomic<long> wrong = 0;
            std::thread storm([&] { Storm(device, stream, steps, wrong); });
            Reader::WaitForMore(steps, 100);
            std::thread closer([&] { device.closeStream(stream); });
            closer.join();
            storm.join();
            EXPECT_EQ(wrong.load(), 0);
            break;
        }
        }
        reader.thread.join();  // it ends on the closed stream's error

        EXPECT_EQ(reader.others.load(), 0);
        EXPECT_GT(counts.started.load(), 0);
        EXPECT_EQ(counts.started.load(), counts.stopped.load()) << "every capture started was stopped";
        // Closed, the handle names nothing, also once a new stream is set up.
        std::complex<float> sample;
        void* buffs[] = {&sample};
        int flags = 0;
        long long timeNs = 0;
        EXPECT_EQ(device.readStream(stream, buffs, 1, flags, timeNs, 1000), SOAPY_SDR_STREAM_ERROR);
        SoapySDR::Stream* next = device.setupStream(SOAPY_SDR_RX, SOAPY_SDR_CF32, {0}, {});
        EXPECT_NE(next, stream);
        EXPECT_EQ(device.activateStream(stream, 0, 0, 0), SOAPY_SDR_STREAM_ERROR);
        EXPECT_EQ(device.deactivateStream(stream, 0, 0), SOAPY_SDR_STREAM_ERROR);
        EXPECT_EQ(device.readStream(stream, buffs, 1, flags, timeNs, 1000), SOAPY_SDR_STREAM_ERROR);
        device.closeStream(stream);  // a second close of it is nothing
        EXPECT_EQ(device.activateStream(next, 0, 0, 0), 0) << "and leaves the new stream alone";
        EXPECT_EQ(device.readStream(next, buffs, 1, flags, timeNs, c.readTimeoutUs), c.silent ? SOAPY_SDR_TIMEOUT : 1);
        device.closeStream(next);
        EXPECT_TRUE(log.Errors().empty());
    }
    UsbEmulator::Reset();
}

}  // namespace
}  // namespace varnox
