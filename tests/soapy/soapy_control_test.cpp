// The device's find, make and controls on the real libftdi1 backend and the emulated
// adapter: what a program's SoapySDR calls put on the wire.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <limits>
#include <memory>
#include <numbers>
#include <stdexcept>
#include <vector>

#include <SoapySDR/Formats.hpp>

#include "SoapyRig.h"
#include "UsbEmulator.h"
#include "adapter/libftdi/LibFtdiDriver.h"
#include "soapy/Discovery.h"
#include "tuning/BandPlan.h"
#include "tuning/FrequencyPlan.h"

namespace varnox {
namespace {

using test::TuningBytes;
using test::TuningStreams;
using test::WireStreams;
namespace UsbEmulator = test::UsbEmulator;

// The last byte is the crystal trim: 7F is 127, and the trim test below expects 64 for a trim of
// 100.
const std::string StartUpBytes = "D2 40 D2 5A 30 | D2 0C 0A | D2 13 7F";

// Runs each test on a freshly reset emulator. Tests that only care about what a control sends use
// Make; those that look at the start-up itself call MakeReceiver directly, because Make throws the
// start-up's events away.
class SoapyDevice : public ::testing::Test {
protected:
    void SetUp() override { UsbEmulator::Reset(); }
    void TearDown() override
    {
        // The device must go before the handles are counted, since its destruction is what has to
        // close the adapter. The emulator is reset only after the count has been read.
        device.reset();
        EXPECT_EQ(UsbEmulator::OpenHandleCount(), 0u) << "an adapter was left open";
        UsbEmulator::Reset();
    }

    // Made as a program makes it, then the wire and the log start afresh.
    SoapySDR::Device& Make(const SoapySDR::Kwargs& args = {})
    {
        // The argument is evaluated before reset drops the old device, so in a loop the new device
        // starts while the previous one still exists. Clearing the events and the log afterwards
        // therefore discards the start-up of the new one and anything the old one did on its way
        // out.
        device.reset(MakeReceiver(std::make_unique<LibFtdiDriver>(), args, &SoundOpener));
        UsbEmulator::ClearEvents();
        log.Clear();
        return *device;
    }

    std::unique_ptr<SoapySDR::Device> device;
    test::LogLines log;
};

TEST_F(SoapyDevice, FindListsEachAdapterWithItsSerialLabelAndCapture)
{
    ASSERT_TRUE(UsbEmulator::SetSerials({"RX0001", "RX0002"}));
    LibFtdiDriver driver;

    const SoapySDR::KwargsList all = FindReceivers(driver, {});
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0].at("serial"), "RX0001");
    EXPECT_EQ(all[0].at("label"), "VarnoxSDR receiver RX0001");
    EXPECT_EQ(all[0].count("audio"), 0u) << "none asked: the sound server's default source, handed back as nothing";
    EXPECT_EQ(all[1].at("serial"), "RX0002");

    const SoapySDR::KwargsList one = FindReceivers(driver, {{"serial", "RX0002"}, {"audio", "line.monitor"}});
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one[0].at("label"), "VarnoxSDR receiver RX0002");
    EXPECT_EQ(one[0].at("audio"), "line.monitor");

    EXPECT_TRUE(FindReceivers(driver, {{"serial", "RX0009"}}).empty());
    UsbEmulator::SetFault("absent");
    EXPECT_TRUE(FindReceivers(driver, {}).empty());
    UsbEmulator::SetFault("open-denied");
    EXPECT_TRUE(FindReceivers(driver, {}).empty()) << "a serial number it cannot read is no device";
    EXPECT_FALSE(log.Errors().empty()) << "and the log says why";
}

TEST_F(SoapyDevice, MakeTakesTheFirstAdapterAndTunesItAsTheReceiverStarts)
{
    ASSERT_TRUE(UsbEmulator::SetSerials({"RX0001", "RX0002"}));
    UsbEmulator::ClearEvents();
    // Not through Make, which would clear the very events this test reads. The empty arguments
    // leave the choice of adapter to the device, which must take the first.
    device.reset(MakeReceiver(std::make_unique<LibFtdiDriver>(), {}, &SoundOpener));

    const auto streams = WireStreams();
    ASSERT_EQ(streams.size(), 2u);
    EXPECT_EQ(streams[0].serial, "RX0001");
    EXPECT_EQ(streams[0].bytes, StartUpBytes);
    EXPECT_EQ(streams[0].lines, 0) << "In1, 0 dB";
    // Only the first two bytes are compared; the third is the value worked out for the tuned
    // frequency and is left open here.
    EXPECT_EQ(streams[1].bytes.substr(0, 6), "90 40 ") << "the preselector follows the tuning";
    EXPECT_EQ(device->getFrequency(SOAPY_SDR_RX, 0), 6060000.0);
    EXPECT_EQ(device->getAntenna(SOAPY_SDR_RX, 0), "In1");
    EXPECT_EQ(device->getGain(SOAPY_SDR_RX, 0), 0.0);

    UsbEmulator::ClearEvents();
    // The first device is still alive while this one is made, so the new start-up is the first
    // stream after the clear, ahead of anything the old device might send as it goes.
    device.reset(MakeReceiver(std::make_unique<LibFtdiDriver>(), {{"serial", "RX0002"}}, &SoundOpener));
    ASSERT_FALSE(WireStreams().empty());
    EXPECT_EQ(WireStreams()[0].serial, "RX0002");
}

TEST_F(SoapyDevice, MakeRefusesWhatItCannotOpenWithAnErrorAndALogLine)
{
    const struct {
        SoapySDR::Kwargs args;
        const char* fault;
    } cases[] = {
        {{{"serial", "RX0009"}}, "none"},
        {{}, "absent"},
        {{{"rate", "44100"}}, "none"},
        {{{"rate", "fast"}}, "none"},
        {{{"swap_iq", "maybe"}}, "none"},
        {{{"simulate", "yes"}}, "none"},
        {{{"simulate", "band"}, {"iq_file", "recording.wav"}}, "none"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(SoapySDR::KwargsToString(c.args) + " " + c.fault);
        UsbEmulator::SetFault(c.fault);
        log.Clear();
        EXPECT_THROW(device.reset(MakeReceiver(std::make_unique<LibFtdiDriver>(), c.args, &SoundOpener)),
                     std::runtime_error);
        EXPECT_EQ(log.Errors().size(), 1u);
        EXPECT_TRUE(WireStreams().empty());
    }
}

// The count nearest the frequency, the band as a client's set chooses it (the one whose
// nearest count comes closest); the centre is the frequency asked, to the Hz, at most half
// a step from the local oscillator.
TEST_F(SoapyDevice, SetFrequencyTunesTheNearestCountAndAnswersTheFrequencyAsked)
{
    // Worked for 12345678 Hz: row 4 steps by 10 kHz and count 1235 gives 12350 kHz; row 5 steps by
    // 25 kHz and count 494 gives 12350 kHz too. Both are 4322 Hz off, and the tie goes to row 4.
    // For 14074000 Hz row 4 comes no closer than 4 kHz, while row 5 reaches 14075 kHz with count
    // 563, 1 kHz off.
    const struct {
        double asked;
        std::size_t row;
        int count;
        double answered;
    } cases[] = {
        {7050000, 3, 1410, 7050000},    // on a count of the start band
        {7051234, 3, 1410, 7051234},    // remainder +1234 Hz
        {7053000, 3, 1411, 7053000},    // nearer the count above: -2000 Hz
        {14074000, 5, 563, 14074000},   // the band whose count comes closest: 14075 kHz
        {12345678, 4, 1235, 12345678},  // 4...20 and 10...30 MHz equally close: the finer step
        {29999999, 5, 1200, 29999999},
        {30000000, 5, 1200, 30000000},
        {130000, 0, 260, 130000},
        {40e6, 5, 1200, 30000000},  // clamped to the range
        {1000, 0, 260, 130000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.asked << " Hz");
        SoapySDR::Device& d = Make();
        d.setFrequency(SOAPY_SDR_RX, 0, c.asked);

        const auto tunings = TuningStreams();
        ASSERT_FALSE(tunings.empty());
        // The last tuning is the one the receiver is left on, whatever was sent before it.
        EXPECT_EQ(tunings.back().bytes, TuningBytes(c.row, c.count));
        EXPECT_EQ(d.getFrequency(SOAPY_SDR_RX, 0), c.answered);
        EXPECT_EQ(d.getFrequency(SOAPY_SDR_RX, 0, "RF"), c.answered);
        // BandFactor / 4 is the step in kHz. For row 5 that is 25, so count 563 is 14075000 Hz and
        // the 14074000 Hz asked lies 1000 Hz from it, well inside the 12500 Hz allowed.
        const double stepHz = BandTable[c.row].BandFactor / 4 * 1000;
        EXPECT_LE(std::abs(c.answered - c.count * stepHz), stepHz / 2);
        // This holds for the clamped cases too: a frequency outside the range is moved to its edge
        // without a log line.
        EXPECT_TRUE(log.Errors().empty());
    }
}

TEST_F(SoapyDevice, AFrequencyOnTheSameCountMovesOnlyTheCentre)
{
    SoapySDR::Device& d = Make();
    d.setFrequency(SOAPY_SDR_RX, 0, 7050000);
    UsbEmulator::ClearEvents();

    // The step here is 5000 Hz, so count 1410 is 7050000 Hz and stays the nearest up to 2500 Hz
    // away. At 1500 Hz off there is nothing new to send, yet the answer must still be the
    // frequency asked.
    d.setFrequency(SOAPY_SDR_RX, 0, 7051500);

    EXPECT_TRUE(WireStreams().empty());
    EXPECT_EQ(d.getFrequency(SOAPY_SDR_RX, 0), 7051500.0);
}

// Each switch sends the tuning with the new lines, as the window's buttons do.
TEST_F(SoapyDevice, AntennasAndGainsSendTheInputAndAttenuatorLines)
{
    const std::string startTuning = TuningBytes(StartBand, StartTuningCount);
    // The lines hold the input number less one from bit 2 and the attenuation in tens of dB from
    // bit 5: In5 is 4 << 2 = 16, and -20 dB is 2 << 5 = 64. Gains go to the nearest of 0, -10 and
    // -20, and those beyond the ends are clamped. The +6 case shows that a gain that ends at the
    // value already set is still sent.
    const struct {
        const char* what;
        void (*call)(SoapySDR::Device&);
        int lines;  // -1: nothing sent
        const char* antenna;
        double gain;
    } cases[] = {
        {"In5", [](SoapySDR::Device& d) { d.setAntenna(SOAPY_SDR_RX, 0, "In5"); }, 4 << 2, "In5", 0},
        {"In8", [](SoapySDR::Device& d) { d.setAntenna(SOAPY_SDR_RX, 0, "In8"); }, 7 << 2, "In8", 0},
        {"ATT -10", [](SoapySDR::Device& d) { d.setGain(SOAPY_SDR_RX, 0, "ATT", -10); }, 1 << 5, "In1", -10},
        {"overall -20", [](SoapySDR::Device& d) { d.setGain(SOAPY_SDR_RX, 0, -20); }, 2 << 5, "In1", -20},
        {"-14 is -10", [](SoapySDR::Device& d) { d.setGain(SOAPY_SDR_RX, 0, -14); }, 1 << 5, "In1", -10},
        {"-16 is -20", [](SoapySDR::Device& d) { d.setGain(SOAPY_SDR_RX, 0, -16); }, 2 << 5, "In1", -20},
        {"+6 is 0", [](SoapySDR::Device& d) { d.setGain(SOAPY_SDR_RX, 0, 6); }, 0, "In1", 0},
        {"-35 is -20", [](SoapySDR::Device& d) { d.setGain(SOAPY_SDR_RX, 0, "ATT", -35); }, 2 << 5, "In1", -20},
        {"In9", [](SoapySDR::Device& d) { d.setAntenna(SOAPY_SDR_RX, 0, "In9"); }, -1, "In1", 0},
        {"LNA", [](SoapySDR::Device& d) { d.setGain(SOAPY_SDR_RX, 0, "LNA", -10); }, -1, "In1", 0},
        {"TX", [](SoapySDR::Device& d) { d.setAntenna(SOAPY_SDR_TX, 0, "In2"); }, -1, "In1", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SoapySDR::Device& d = Make();
        c.call(d);

        const auto streams = WireStreams();
        if (c.lines < 0) {
            EXPECT_TRUE(streams.empty());
            EXPECT_EQ(log.Errors().size(), 1u) << "a wrong name is logged";
        } else {
            ASSERT_EQ(streams.size(), 1u);
            // A switch changes only the lines; the I2C bytes repeat the current tuning, here the
            // one from the start.
            EXPECT_EQ(streams[0].bytes, startTuning);
            EXPECT_EQ(streams[0].lines, c.lines);
        }
        // After a refused call these must still give the starting values, In1 and 0 dB.
        EXPECT_EQ(d.getAntenna(SOAPY_SDR_RX, 0), c.antenna);
        EXPECT_EQ(d.getGain(SOAPY_SDR_RX, 0), c.gain);
        EXPECT_EQ(d.getGain(SOAPY_SDR_RX, 0, "ATT"), c.gain);
    }
}

// A number beyond the range takes the end it lies beyond, however far (a step count from
// -1e308 dB does not fit a long); what is no number is refused, logged, and sends nothing.
// Each case starts from -10 dB at 7050 kHz, so that both ends show as a change.
TEST_F(SoapyDevice, NumbersBeyondTheRangeTakeItsNearerEndAndNonNumbersAreRefused)
{
    constexpr double Huge = std::numeric_limits<double>::max();
    constexpr double Inf = std::numeric_limits<double>::infinity();
    constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
    const struct {
        const char* what;
        bool gain;  // otherwise the frequency
        double value;
        double answered;  // -1: refused, nothing sent
    } cases[] = {
        {"gain 1e308", true, 1e308, 0},
        {"gain -1e308", true, -1e308, -20},
        {"gain max", true, Huge, 0},
        {"gain lowest", true, -Huge, -20},
        {"gain -0", true, -0.0, 0},
        {"gain tiny below 0", true, -std::numeric_limits<double>::denorm_min(), 0},
        {"gain NaN", true, NaN, -1},
        {"gain +inf", true, Inf, -1},
        {"gain -inf", true, -Inf, -1},
        {"frequency 1e308", false, 1e308, 30000000},
        {"frequency -1e308", false, -1e308, 130000},
        {"frequency 0", false, 0, 130000},
        {"frequency NaN", false, NaN, -1},
        {"frequency +inf", false, Inf, -1},
        {"frequency -inf", false, -Inf, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SoapySDR::Device& d = Make();
        d.setGain(SOAPY_SDR_RX, 0, -10);
        d.setFrequency(SOAPY_SDR_RX, 0, 7050000);
        UsbEmulator::ClearEvents();
        log.Clear();

        if (c.gain) {
            d.setGain(SOAPY_SDR_RX, 0, c.value);
            d.setGain(SOAPY_SDR_RX, 0, "ATT", c.value);
        } else {
            d.setFrequency(SOAPY_SDR_RX, 0, c.value);
            d.setFrequency(SOAPY_SDR_RX, 0, "RF", c.value);
        }

        const auto tunings = TuningStreams();
        if (c.answered == -1) {
            EXPECT_TRUE(WireStreams().empty());
            EXPECT_EQ(log.Errors().size(), 2u) << "each refusal is logged";
            EXPECT_EQ(d.getGain(SOAPY_SDR_RX, 0), -10.0);
            EXPECT_EQ(d.getFrequency(SOAPY_SDR_RX, 0), 7050000.0);
            continue;
        }
        ASSERT_FALSE(tunings.empty());
        EXPECT_TRUE(log.Errors().empty());
        if (c.gain) {
            EXPECT_EQ(tunings.back().lines, static_cast<int>(-c.answered / 10) << 5);
            EXPECT_EQ(d.getGain(SOAPY_SDR_RX, 0), c.answered);
        } else {
            EXPECT_EQ(d.getFrequency(SOAPY_SDR_RX, 0), c.answered);
            EXPECT_TRUE(InAdvertisedRange(d.getFrequency(SOAPY_SDR_RX, 0)));
        }
    }
}

TEST_F(SoapyDevice, ThePreselectorFollowsTheTuningOrHoldsAValue)
{
    SoapySDR::Device& d = Make();
    EXPECT_EQ(d.readSetting("preselector"), "auto");

    d.writeSetting("preselector", "200");
    d.writeSetting("preselector", "200");  // no change, nothing sent
    // One above the largest value a byte holds. It must neither reach the wire nor replace the
    // held 200.
    d.writeSetting("preselector", "256");  // refused
    d.setFrequency(SOAPY_SDR_RX, 0, 3500000);
    EXPECT_EQ(d.readSetting("preselector"), "200");
    auto streams = WireStreams();
    ASSERT_EQ(streams.size(), 2u) << "the converter once, then the tuning, held value untouched";
    EXPECT_EQ(streams[0].bytes, "90 40 C8");
    // 3500000 Hz in 5 kHz steps is count 700. While the preselector is automatic a new frequency
    // can bring a "90 40" stream with it; a held value must suppress that, hence two streams in
    // all.
    EXPECT_EQ(streams[1].bytes, TuningBytes(StartBand, 700));
    EXPECT_EQ(log.Errors().size(), 1u);

    UsbEmulator::ClearEvents();
    d.writeSetting("preselector", "auto");
    streams = WireStreams();
    ASSERT_EQ(streams.size(), 1u);
    EXPECT_EQ(streams[0].bytes.substr(0, 6), "90 40 ");
    // Going back to auto must work out a value for the current 3500000 Hz at once, without waiting
    // for the next tuning.
    EXPECT_NE(streams[0].bytes, "90 40 C8");
    EXPECT_EQ(d.readSetting("preselector"), "auto");
}

TEST_F(SoapyDevice, TheCrystalTrimResendsTheTuningWithTheNewTrim)
{
    SoapySDR::Device& d = Make();
    d.writeSetting("xtal_trim", "100");
    d.writeSetting("xtal_trim", "-1");
    // Equal to 100 as a number but not written as plain digits. It is refused like -1, which makes
    // one stream and two log lines for the three writes.
    d.writeSetting("xtal_trim", "1e2");

    const auto streams = WireStreams();
    ASSERT_EQ(streams.size(), 1u);
    EXPECT_EQ(streams[0].bytes, "D2 40 D2 5A 30 | D2 0C 0A | D2 13 64");
    EXPECT_EQ(d.readSetting("xtal_trim"), "100");
    EXPECT_EQ(log.Errors().size(), 2u);
}

// Inside a host program a failing adapter is a log line and an answer to ask for: never an
// exception, never a box; the next step that gets through says so too.
TEST_F(SoapyDevice, AnAdapterFailureIsALogLineAndASensorReadingNeverAnException)
{
    for (const char* fault : {"open-denied", "busy", "bulk-fail-from:1", "unplug-from:1"}) {
        SCOPED_TRACE(fault);
        SoapySDR::Device& d = Make();
        UsbEmulator::SetFault(fault);

        EXPECT_NO_THROW(d.setFrequency(SOAPY_SDR_RX, 0, 14074000));
        EXPECT_NO_THROW(d.setAntenna(SOAPY_SDR_RX, 0, "In2"));
        EXPECT_NO_THROW(d.setGain(SOAPY_SDR_RX, 0, -10));

        EXPECT_FALSE(log.Errors().empty());
        EXPECT_EQ(d.readSensor("adapter_ok"), "false");
        EXPECT_NE(d.readSensor("adapter_error"), "");
        // The adapter still holds the start tuning, and so does what the host reads.
        EXPECT_EQ(d.getFrequency(SOAPY_SDR_RX, 0), 6060000.0);

        UsbEmulator::SetFault("none");
        UsbEmulator::ClearEvents();
        d.setAntenna(SOAPY_SDR_RX, 0, "In3");
        EXPECT_EQ(d.readSensor("adapter_ok"), "true");
        const auto tunings = TuningStreams();
        ASSERT_FALSE(tunings.empty());
        EXPECT_EQ(tunings.back().bytes, TuningBytes(5, 563)) << "the tuning asked while it failed";
        EXPECT_EQ(tunings.back().lines, (2 << 2) | (1 << 5));
        EXPECT_EQ(d.getFrequency(SOAPY_SDR_RX, 0), 14074000.0) << "it has got through now";
    }
}

// The carrier `offsetHz` from the stream's centre in what a host reads next: its level in
// dBFS, the rest of the band and the noise averaged away over `seconds`.
double CarrierDbfs(SoapySDR::Device& d, SoapySDR::Stream* stream, double offsetHz, double seconds)
{
    const double rate = d.getSampleRate(SOAPY_SDR_RX, 0);
    std::vector<std::complex<float>> buffer(d.getStreamMTU(stream));
    void* buffs[] = {buffer.data()};
    std::complex<double> sum;
    long n = 0;
    while (n < seconds * rate) {
        int flags = 0;
        long long timeNs = 0;
        const int got = d.readStream(stream, buffs, buffer.size(), flags, timeNs, 100000);
        if (got <= 0) {
            ADD_FAILURE() << "readStream " << got;
            break;
        }
        for (int i = 0; i < got; ++i, ++n)
            sum += std::complex<double>(buffer[static_cast<std::size_t>(i)]) *
                   std::polar(1.0, -2 * std::numbers::pi * offsetHz * static_cast<double>(n) / rate);
    }
    return 20 * std::log10(std::abs(sum) / std::max(n, 1L));
}

// simulate=band: the stream is the simulated band around the frequency asked, in real
// time, and follows each new frequency (the list has AM broadcasts at 6075 kHz, -30 dBFS,
// and 9535 kHz, -34 dBFS).
TEST_F(SoapyDevice, TheSimulatedBandStreamsWhereTheDeviceIsTuned)
{
    SoapySDR::Device& d = Make({{"simulate", "band"}});
    EXPECT_EQ(d.getHardwareInfo().at("audio"), "simulated band");
    d.setFrequency(SOAPY_SDR_RX, 0, 6070000);
    SoapySDR::Stream* stream = d.setupStream(SOAPY_SDR_RX, SOAPY_SDR_CF32, {0}, {});
    ASSERT_EQ(d.activateStream(stream), 0);
    EXPECT_NEAR(CarrierDbfs(d, stream, 5000, 0.2), -30, 0.5) << "6075 kHz, 5 kHz above the centre";

    d.setFrequency(SOAPY_SDR_RX, 0, 9531234);  // a remainder the device mixes away
    CarrierDbfs(d, stream, 0, 0.05);             // what was made before the new tuning
    EXPECT_NEAR(CarrierDbfs(d, stream, 3766, 0.2), -34, 0.5) << "9535 kHz";
    EXPECT_LT(CarrierDbfs(d, stream, 6075000 - 9531234, 0.1), -90) << "6075 kHz is far out of view";
    d.closeStream(stream);
    EXPECT_TRUE(log.Errors().empty());
}

}  // namespace
}  // namespace varnox
