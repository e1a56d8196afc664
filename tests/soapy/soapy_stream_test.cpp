// The device's receive stream over a capture that stands in for the sound card: the
// centre moved to the frequency asked, I and Q swapped on request, both formats, lost
// samples, time-outs and a capture that fails, and streams set up and torn down again.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <complex>
#include <future>
#include <atomic>
#include <numbers>
#include <thread>
#include <vector>

#include <SoapySDR/Formats.hpp>

#include "SoapyRig.h"
#include "UsbEmulator.h"
#include "adapter/libftdi/LibFtdiDriver.h"
#include "soapy/Discovery.h"
#include "soapy/VarnoxDevice.h"
#include "sound/WavFile.h"
#include "tests/support/ScratchDir.h"

namespace varnox {
namespace {

namespace UsbEmulator = test::UsbEmulator;

// A sound card with a carrier at a fixed offset from the local oscillator in its I/Q.
struct Capture {
    double toneHz = 3000;
    long timeouts = 0;        // reads that time out before samples come
    bool fails = false;       // the sound server has gone
    bool refusesStart = false;
    // A running total, not a count for one read: it stays at its new value after the loss has been
    // reported.
    std::uint64_t lost = 0;
    // Compared with stopped to show that each start of the capture is matched by exactly one stop.
    int started = 0;
    int stopped = 0;
};

// The device owns the source, but the source only refers to the test's Capture. A test can
// therefore change how it behaves in mid-stream and still read the counts once the source is gone,
// as long as the Capture outlives it.
class ToneSource final : public IqSource {
public:
    ToneSource(Capture& capture, int rate) : c_(capture), rate_(rate) {}
    bool Start(std::string* error) override
    {
        if (c_.refusesStart) {
            *error = "Connection refused";
            return false;
        }
        ++c_.started;
        return true;
    }
    void Stop() override { ++c_.stopped; }
    // Answers at once, without waiting out the time given: -1 for a failure, 0 for a time-out,
    // otherwise the full number of frames. A failure wins over pending time-outs, and neither
    // moves the tone on.
    long Read(std::complex<float>* out, std::size_t maxFrames, std::chrono::microseconds) override
    {
        if (c_.fails)
            return -1;
        if (c_.timeouts > 0) {
            --c_.timeouts;
            return 0;
        }
        // n_ runs on from read to read, so the tone has no jump between blocks. The phase is
        // reduced below one turn in double before it becomes a float: after one second of 3000 Hz
        // it would be about 18850 radians, where a float's steps are near 0.002, far too coarse
        // for the 1e-5 check below.
        for (std::size_t i = 0; i < maxFrames; ++i, ++n_)
            out[i] = 0.5f * std::polar(1.0f, static_cast<float>(std::fmod(2 * std::numbers::pi * c_.toneHz * n_ / rate_,
                                                                            2 * std::numbers::pi)));
        return static_cast<long>(maxFrames);
    }
    std::uint64_t LostFrames() const override { return c_.lost; }
    int SampleRate() const override { return rate_; }
    std::string LastError() const override { return "the sound server went away"; }

private:
    Capture& c_;
    int rate_;
    std::uint64_t n_ = 0;
};

// The frequency of a single tone, from the mean phase step between samples.
double ToneHz(const std::vector<std::complex<float>>& x, int rate)
{
    // Each product's angle is the phase step between two neighbours, and the angle of the sum
    // averages them. 3000 Hz at 48000 gives 2 pi / 16, about 0.393 radians. The sign tells the
    // side of the centre, and the result is unambiguous only within half the rate either way.
    // Fewer than two samples give 0.
    std::complex<double> sum = 0;
    for (std::size_t i = 1; i < x.size(); ++i)
        sum += std::complex<double>(x[i]) * std::conj(std::complex<double>(x[i - 1]));
    return std::arg(sum) * rate / (2 * std::numbers::pi);
}

class SoapyStream : public ::testing::Test {
protected:
    void SetUp() override
    {
        UsbEmulator::Reset();
        device = std::make_unique<VarnoxDevice>(std::make_unique<LibFtdiDriver>(), DeviceArgs{},
                                                [this](int rate, bool, std::shared_ptr<const LocalOscillatorFeed>, std::string*) {
                                                    return std::make_unique<ToneSource>(capture, rate);
                                                });
    }
    void TearDown() override
    {
        device.reset();
        UsbEmulator::Reset();
    }

    // Samples read through the stream until `count` came, in either format, as CF32.
    std::vector<std::complex<float>> Read(SoapySDR::Stream* stream, std::size_t count, bool cs16 = false)
    {
        std::vector<std::complex<float>> got;
        std::vector<std::int16_t> raw(2 * 1024);
        std::vector<std::complex<float>> buffer(1024);
        // Whole blocks are kept, so the result can be longer than count: asking for 100 gives
        // 1024.
        while (got.size() < count) {
            void* buffs[] = {cs16 ? static_cast<void*>(raw.data()) : static_cast<void*>(buffer.data())};
            int flags = 0;
            long long timeNs = 0;
            const int n = device->readStream(stream, buffs, 1024, flags, timeNs, 100000);
            // A time-out or an error ends the loop with a failure and a short result; without the
            // break a dead stream would loop for ever.
            if (n <= 0) {
                ADD_FAILURE() << "readStream " << n;
                break;
            }
            // 32767 is full scale, so both formats come back on the same scale and one level check
            // serves both.
            for (int i = 0; i < n; ++i)
                got.push_back(cs16 ? std::complex<float>(raw[2 * i] / 32767.0f, raw[2 * i + 1] / 32767.0f)
                                   : buffer[static_cast<std::size_t>(i)]);
        }
        return got;
    }

    Capture capture;
    test::LogLines log;
    std::unique_ptr<VarnoxDevice> device;
};

// The receiver sits at 7050000 Hz for every centre below; the carrier is at
// 7050000 + 3000 Hz, so it must come out at 7053000 minus the centre asked.
TEST_F(SoapyStream, TheCarrierComesOutAtItsOffsetFromTheCentreAsked)
{
    // The centres lie within 2500 Hz, half of the 5 kHz step, of 7050000 Hz, so the nearest count
    // stays 1410 and only the mix differs. For 7051234 the carrier comes out at 7053000 - 7051234
    // = 1766 Hz; swapped, at 7047000 - 7051234 = -4234 Hz.
    const struct {
        double centre;
        bool swap;
        const char* format;
        int rate;
        double expectedHz;
    } cases[] = {
        {7050000, false, SOAPY_SDR_CF32, 48000, 3000},
        {7051234, false, SOAPY_SDR_CF32, 48000, 1766},
        {7052499, false, SOAPY_SDR_CS16, 96000, 501},
        {7048000, false, SOAPY_SDR_CF32, 192000, 5000},
        // Swapped, the sound card's +3000 Hz is -3000 Hz: RF 7047000.
        {7051234, true, SOAPY_SDR_CF32, 48000, -4234},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.centre << (c.swap ? " swapped " : " ") << c.format << " " << c.rate);
        device->writeSetting("swap_iq", c.swap ? "true" : "false");
        // The rate is set before the stream exists, so that the capture is opened with it.
        device->setSampleRate(SOAPY_SDR_RX, 0, c.rate);
        device->setFrequency(SOAPY_SDR_RX, 0, c.centre, {});
        SoapySDR::Stream* stream = device->setupStream(SOAPY_SDR_RX, c.format, {0}, {});
        ASSERT_EQ(device->activateStream(stream, 0, 0, 0), 0);

        const auto x = Read(stream, 8192, std::string(c.format) == SOAPY_SDR_CS16);
        EXPECT_NEAR(ToneHz(x, c.rate), c.expectedHz, 0.5);
        // Moving the centre only rotates the samples, so the source's amplitude of 0.5 must
        // survive; the tolerance leaves room for rounding to 16 bits.
        EXPECT_NEAR(std::abs(x.back()), 0.5, 0.01) << "the level passes unchanged";

        EXPECT_EQ(device->deactivateStream(stream, 0, 0), 0);
        device->closeStream(stream);
    }
    EXPECT_TRUE(log.Errors().empty());
}

TEST_F(SoapyStream, ACentreSetWhileStreamingMovesTheCarrierWithoutAGap)
{
    device->setFrequency(SOAPY_SDR_RX, 0, 7050000, {});
    SoapySDR::Stream* stream = device->setupStream(SOAPY_SDR_RX, SOAPY_SDR_CF32, {}, {});
    ASSERT_EQ(device->activateStream(stream, 0, 0, 0), 0);
    EXPECT_NEAR(ToneHz(Read(stream, 4096), 48000), 3000, 0.5);

    // Still on count 1410, so the receiver is not retuned and only the mix changes: 7053000 -
    // 7052000 = 1000 Hz.
    device->setFrequency(SOAPY_SDR_RX, 0, 7052000, {});
    const auto x = Read(stream, 4096);
    EXPECT_NEAR(ToneHz(x, 48000), 1000, 0.5);
    // The mix's phase runs on: no jump between consecutive samples beyond the tone's step.
    const double step = 2 * std::numbers::pi * 1000 / 48000;
    // An ASSERT, so that a jump reports the first bad sample and not thousands of them.
    for (std::size_t i = 1; i < x.size(); ++i)
        ASSERT_NEAR(std::arg(x[i] * std::conj(x[i - 1])), step, 1e-5) << "sample " << i;
    device->closeStream(stream);
}

TEST_F(SoapyStream, LostSamplesAreAnOverflowOnceAndTimeOutsATimeout)
{
    SoapySDR::Stream* stream = device->setupStream(SOAPY_SDR_RX, SOAPY_SDR_CF32, {0}, {});
    ASSERT_EQ(device->activateStream(stream, 0, 0, 0), 0);
    std::vector<std::complex<float>> buffer(device->getStreamMTU(stream));
    void* buffs[] = {buffer.data()};
    int flags = 0;
    long long timeNs = 0;

    EXPECT_EQ(device->readStream(stream, buffs, buffer.size(), flags, timeNs, 1000), static_cast<int>(buffer.size()));
    // The total goes from 0 to 480 once. The next read reports it, and the one after must give
    // samples again although the total still stands at 480.
    capture.lost = 480;
    EXPECT_EQ(device->readStream(stream, buffs, buffer.size(), flags, timeNs, 1000), SOAPY_SDR_OVERFLOW);
    EXPECT_EQ(device->readStream(stream, buffs, buffer.size(), flags, timeNs, 1000), static_cast<int>(buffer.size()));
    capture.timeouts = 1;
    EXPECT_EQ(device->readStream(stream, buffs, buffer.size(), flags, timeNs, 1000), SOAPY_SDR_TIMEOUT);
    // A read shorter than the MTU is served as asked, and the time-out before it has left the
    // stream usable.
    EXPECT_EQ(device->readStream(stream, buffs, 100, flags, timeNs, 1000), 100);
    capture.fails = true;
    EXPECT_EQ(device->readStream(stream, buffs, buffer.size(), flags, timeNs, 1000), SOAPY_SDR_STREAM_ERROR);
    EXPECT_EQ(log.Errors().size(), 1u) << "the capture's failure is logged";
    device->closeStream(stream);
}

TEST_F(SoapyStream, StreamsComeAndGoAgainAndAgain)
{
    for (int round = 0; round < 3; ++round) {
        SoapySDR::Stream* stream = device->setupStream(SOAPY_SDR_RX, SOAPY_SDR_CS16, {0}, {});
        for (int i = 0; i < 3; ++i) {
            ASSERT_EQ(device->activateStream(stream, 0, 0, 0), 0);
            // A second activation must succeed without starting the capture again, and likewise a
            // second deactivation without stopping it; the counts after the loops would show
            // either.
            EXPECT_EQ(device->activateStream(stream, 0, 0, 0), 0) << "already active";
            EXPECT_EQ(Read(stream, 100, true).size(), 1024u);
            EXPECT_EQ(device->deactivateStream(stream, 0, 0), 0);
            EXPECT_EQ(device->deactivateStream(stream, 0, 0), 0) << "already stopped";
        }
        device->closeStream(stream);
    }
    // Three rounds of three activations.
    EXPECT_EQ(capture.started, 9);
    EXPECT_EQ(capture.stopped, 9);

    // Left active at the end: unmaking the device stops the capture.
    SoapySDR::Stream* stream = device->setupStream(SOAPY_SDR_RX, SOAPY_SDR_CF32, {0}, {});
    ASSERT_EQ(device->activateStream(stream, 0, 0, 0), 0);
    device.reset();
    EXPECT_EQ(capture.stopped, 10);
}

// iq_file= naming a named pipe: the stream is refused at once, in the log, where opening
// it to read would wait inside activateStream for a writer that never comes.
TEST_F(SoapyStream, AnIqFileThatIsAPipeIsRefusedAtOnce)
{
    const test::ScratchDir dir("varnox_soapy");
    const std::string fifo = (dir.Path() / "iq.wav").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    DeviceArgs args;
    args.iqFile = fifo;
    device = std::make_unique<VarnoxDevice>(std::make_unique<LibFtdiDriver>(), args, SoundOpener(args));
    SoapySDR::Stream* stream = device->setupStream(SOAPY_SDR_RX, SOAPY_SDR_CF32, {0}, {});
    log.Clear();
    auto activating = std::async(std::launch::async, [&] { return device->activateStream(stream, 0, 0, 0); });
    if (activating.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
        ADD_FAILURE() << "activateStream waits for the pipe";
        ::close(::open(fifo.c_str(), O_WRONLY | O_NONBLOCK));  // lets it go on
    }
    EXPECT_EQ(activating.get(), SOAPY_SDR_STREAM_ERROR);
    ASSERT_EQ(log.Errors().size(), 1u);
    EXPECT_NE(log.Errors()[0].find(fifo + ": it is a named pipe, not a file"), std::string::npos) << log.Errors()[0];
    device->closeStream(stream);
}

// SoapyRemote's server reads on a thread of its own and activates and deactivates from
// the client's requests on another: the capture must never go while a read uses it.
TEST_F(SoapyStream, ActivationsFromOneThreadWhileAnotherReads)
{
    SoapySDR::Stream* stream = device->setupStream(SOAPY_SDR_RX, SOAPY_SDR_CF32, {0}, {});
    std::atomic<bool> done = false;
    std::atomic<long> samples = 0;
    std::thread reader([&] {
        std::vector<std::complex<float>> buffer(256);
        void* buffs[] = {buffer.data()};
        while (!done) {
            int flags = 0;
            long long timeNs = 0;
            const int n = device->readStream(stream, buffs, buffer.size(), flags, timeNs, 1000);
            if (n > 0)
                samples += n;
            else
                EXPECT_EQ(n, SOAPY_SDR_TIMEOUT);
        }
    });
    for (int i = 0; i < 200; ++i) {
        ASSERT_EQ(device->activateStream(stream, 0, 0, 0), 0);
        std::this_thread::yield();
        ASSERT_EQ(device->deactivateStream(stream, 0, 0), 0);
    }
    done = true;
    // The reader must have finished before the stream it reads from is closed.
    reader.join();
    device->closeStream(stream);
    EXPECT_EQ(capture.started, 200);
    EXPECT_EQ(capture.stopped, 200);
}

// A read of nothing is nothing, active or not: it says no overflow and waits for nothing
// (an hour's time-out that it waited would be the test's own time-out). A file stream,
// whose reader once took the 0 for the file's end, reads on where it was.
TEST_F(SoapyStream, AReadOfNothingIsNothingAndTheFileStreamReadsOn)
{
    test::ScratchDir dir;
    DeviceArgs args;
    args.iqFile = (dir.Path() / "ramp.wav").string();
    std::vector<std::complex<float>> ramp(4800);
    for (std::size_t i = 0; i < ramp.size(); ++i)
        ramp[i] = {static_cast<float>(i % 400) / 512.0f, -0.25f};
    {
        WavWriter writer;
        std::string error;
        ASSERT_TRUE(writer.Open(args.iqFile, 48000, WavSampleFormat::Float32, &error)) << error;
        ASSERT_TRUE(writer.Write(ramp.data(), ramp.size(), &error)) << error;
    }
    device.reset();
    device = std::make_unique<VarnoxDevice>(std::make_unique<LibFtdiDriver>(), args, SoundOpener(args));
    SoapySDR::Stream* stream = device->setupStream(SOAPY_SDR_RX, SOAPY_SDR_CF32, {0}, {});
    std::complex<float> none;
    void* nothing[] = {&none};
    int flags = 0;
    long long timeNs = 0;
    constexpr long Hour = 3600L * 1000 * 1000;
    EXPECT_EQ(device->readStream(stream, nothing, 0, flags, timeNs, Hour), 0) << "not active";
    ASSERT_EQ(device->activateStream(stream, 0, 0, 0), 0);

    std::vector<std::complex<float>> got;
    while (got.size() < 2 * ramp.size()) {
        EXPECT_EQ(device->readStream(stream, nothing, 0, flags, timeNs, Hour), 0);
        const auto more = Read(stream, 1);
        got.insert(got.end(), more.begin(), more.end());
    }
    for (std::size_t i = 0; i < got.size(); i += 7)
        ASSERT_NEAR(std::abs(got[i] - ramp[i % ramp.size()]), 0, 1e-5) << "sample " << i;
    device->closeStream(stream);
    EXPECT_EQ(device->readStream(stream, nothing, 0, flags, timeNs, Hour), SOAPY_SDR_STREAM_ERROR) << "closed";
    EXPECT_TRUE(log.Errors().empty());
}

TEST_F(SoapyStream, WhatCannotStreamIsRefused)
{
    // Refused in turn for direction, format and channel. None of them may leave a stream behind,
    // since the next set-up has to succeed; the one after it is refused because a stream is
    // already open.
    EXPECT_THROW(device->setupStream(SOAPY_SDR_TX, SOAPY_SDR_CF32, {0}, {}), std::runtime_error);
    EXPECT_THROW(device->setupStream(SOAPY_SDR_RX, SOAPY_SDR_CU8, {0}, {}), std::runtime_error);
    EXPECT_THROW(device->setupStream(SOAPY_SDR_RX, SOAPY_SDR_CF32, {1}, {}), std::runtime_error);

    SoapySDR::Stream* stream = device->setupStream(SOAPY_SDR_RX, SOAPY_SDR_CF32, {0}, {});
    EXPECT_THROW(device->setupStream(SOAPY_SDR_RX, SOAPY_SDR_CF32, {0}, {}), std::runtime_error);
    capture.refusesStart = true;
    // Drops what the refusals above may have logged, so that the count covers the activation
    // alone.
    log.Clear();
    EXPECT_EQ(device->activateStream(stream, 0, 0, 0), SOAPY_SDR_STREAM_ERROR);
    ASSERT_EQ(log.Errors().size(), 1u);
    // The source's own reason must reach the log, not just the fact that the start failed.
    EXPECT_NE(log.Errors()[0].find("Connection refused"), std::string::npos);
    int flags = 0;
    long long timeNs = 0;
    std::complex<float> sample;
    void* buffs[] = {&sample};
    // The failed start leaves the stream set up but inactive, so a read times out and does not
    // repeat the error.
    EXPECT_EQ(device->readStream(stream, buffs, 1, flags, timeNs, 1000), SOAPY_SDR_TIMEOUT) << "not active";

    // A rate that is not supported leaves the old one in force, and the call does not throw.
    device->setSampleRate(SOAPY_SDR_RX, 0, 44100);
    EXPECT_EQ(device->getSampleRate(SOAPY_SDR_RX, 0), 48000.0);
    device->closeStream(stream);
}

}  // namespace
}  // namespace varnox
