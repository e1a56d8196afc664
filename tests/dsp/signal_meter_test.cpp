// The signal meter on the channel after its filter: linear over 60 dB, moved by the
// calibration and by nothing else, and blind to what the filter keeps out, a station's
// mirror image among it.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "demod/SignalStrength.h"
#include "dsp/Demodulator.h"
#include "dsp/SignalMeter.h"
#include "tests/dsp/Synth.h"

namespace varnox::dsp {
namespace {

using test::IqBuffer;

constexpr int kRate = 48000;

// One second of the channel through the AM filter (6 kHz) into the meter, in 10 ms runs
// (the last one shorter); the meter is left as it stands after it.
void Measure(SignalMeter& meter, IqBuffer iq)
{
    Demodulator channel(Mode::Am, 6000, kRate);
    channel.filter(iq, iq);
    IqBuffer out(iq.size());
    for (std::size_t i = 0; i < iq.size(); i += 479) {
        const std::size_t n = std::min<std::size_t>(479, iq.size() - i);
        EXPECT_EQ(meter.Process({iq.data() + i, n}, {out.data() + i, n}), n);
    }
    EXPECT_EQ(out, iq) << "passes the channel on untouched";
}

// Noise at `dbfs` within the 6 kHz passband (the channel is 48 kHz wide).
void AddPassbandNoise(IqBuffer& iq, double dbfs) { test::AddNoise(iq, std::sqrt(std::pow(10.0, dbfs / 10) * 8)); }

TEST(SignalMeter, ReadsAStationTwentyDbWeakerTwentyDbLowerOver60Db)
{
    double first = 0;
    for (double level : {-10.0, -30.0, -50.0, -70.0}) {
        SCOPED_TRACE(level);
        IqBuffer iq(kRate);
        test::AddTone(iq, kRate, 1200, std::pow(10.0, level / 20));
        AddPassbandNoise(iq, -110);
        SignalMeter meter(kRate);
        Measure(meter, iq);
        if (level == -10) first = meter.Dbfs();
        EXPECT_NEAR(meter.Dbfs() - first, level + 10, 2.0);
        EXPECT_NEAR(meter.Dbfs(), level, 0.5) << "a tone in the passband reads its own level";
        EXPECT_EQ(meter.RawStr(), RawStrength(meter.Dbfs()));
    }
}

TEST(SignalMeter, TheCalibrationMovesDbmByItsOffsetAndNothingElse)
{
    IqBuffer iq(kRate);
    test::AddTone(iq, kRate, -800, 0.01);  // -40 dBFS
    SignalMeter meter(kRate);
    Measure(meter, iq);
    const float dbfs = meter.Dbfs();
    const int raw = meter.RawStr();
    EXPECT_EQ(meter.Dbm(), dbfs - 20) << "the default: 0 dBFS is -20 dBm";
    for (float calibration : {-33.0f, 7.5f, -20.0f}) {
        SCOPED_TRACE(calibration);
        ListenSettings settings;
        settings.meter.calibrationDb = calibration;
        meter.Configure(settings);
        EXPECT_EQ(meter.Dbfs(), dbfs);
        EXPECT_EQ(meter.Dbm(), dbfs + calibration);
        EXPECT_EQ(meter.RawStr(), raw) << "RAWSTR is the uncalibrated count";
        EXPECT_EQ(meter.Strength(), StrengthDb(dbfs + calibration));
    }
    ListenSettings s9;
    s9.meter.calibrationDb = -33;  // -40 dBFS is then -73 dBm
    meter.Configure(s9);
    EXPECT_EQ(SUnits(meter.Dbm()), "S9");
    EXPECT_EQ(meter.Strength(), 0);
}

// A station tuned in: after 0.1 s the reading has come 1 - 1/e of the way in power
// (2 dB short), however the chain cuts the channel into runs.
TEST(SignalMeter, AveragesOverATenthOfASecondWhateverTheRuns)
{
    IqBuffer iq(kRate / 10);
    test::AddTone(iq, kRate, 300, 0.1);  // -20 dBFS
    for (std::size_t run : {std::size_t{1}, std::size_t{480}, std::size_t{4096}}) {
        SCOPED_TRACE(run);
        SignalMeter meter(kRate);
        for (std::size_t i = 0; i < iq.size(); i += run) {
            const std::size_t n = std::min(run, iq.size() - i);
            meter.Process({iq.data() + i, n}, {iq.data() + i, n});
        }
        EXPECT_NEAR(meter.Dbfs(), -20 + 10 * std::log10(1 - std::exp(-1.0)), 0.2);
    }
}

// A strong station's mirror image lands beside the dial, here at -40 dBFS (a -10 dBFS
// station 30 dB down). Outside the passband the meter reads the noise floor (the filter
// is 70 dB down there); inside it reads the mirror at its own level (what is left after
// the receiver's and the correction's rejection).
TEST(SignalMeter, AMirrorOutsideThePassbandReadsAtTheNoiseFloor)
{
    IqBuffer noise(kRate);
    AddPassbandNoise(noise, -95);
    SignalMeter floor(kRate);
    Measure(floor, noise);
    ASSERT_NEAR(floor.Dbfs(), -95, 0.5);
    const struct {
        double hz, dbfs;
        double reads;
    } cases[] = {
        {-10000, -40, -95}, {9000, -40, -95}, {4500, -40, -95},  // outside: the floor
        {-2000, -60, -60},                                         // inside: the mirror itself
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.hz) + " Hz at " + std::to_string(c.dbfs) + " dBFS");
        IqBuffer iq = noise;
        test::AddTone(iq, kRate, c.hz, std::pow(10.0, c.dbfs / 20));
        SignalMeter meter(kRate);
        Measure(meter, iq);
        EXPECT_NEAR(meter.Dbfs(), c.reads, 0.5);
    }
}

}  // namespace
}  // namespace varnox::dsp
