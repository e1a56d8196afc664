// From 96 and 192 kHz to the channel: the halfband stages against the general resampler they replace.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

#include "dsp/Blocks.h"
#include "dsp/ChannelResampler.h"

namespace varnox::dsp {
namespace {

constexpr int kChannelRate = 48000;

std::vector<Complex> Tone(int rate, double hz, std::size_t n)
{
    std::vector<Complex> out(n);
    for (std::size_t i = 0; i < n; ++i) out[i] = std::polar(1.0, 2 * std::numbers::pi * hz * i / rate);
    return out;
}

// The power that comes out, in dB against the tone's, once the filters have settled.
double GainDb(std::span<const Complex> out)
{
    double power = 0;
    for (std::size_t i = out.size() / 2; i < out.size(); ++i) power += std::norm(out[i]);
    return 10 * std::log10(power / (out.size() - out.size() / 2) + 1e-30);
}

double OldGainDb(int rate, double hz)
{
    Resampler old(rate, kChannelRate);
    const auto in = Tone(rate, hz, rate / 4);
    std::vector<Complex> out(old.MaxOutput(in.size()));
    return GainDb(std::span(out).first(old.process(in, out)));
}

double NewGainDb(int rate, double hz)
{
    ChannelResampler resampler(rate, kChannelRate);
    const auto in = Tone(rate, hz, rate / 4);
    std::vector<Complex> out(resampler.MaxOutput(in.size()));
    return GainDb(std::span(out).first(resampler.Process(in, out)));
}

// The band the channel filters take from (up to 19 kHz either side) comes through at
// least as flat as before, and whatever would fold onto it is rejected by 75 dB or more,
// and at least as well as before where that was under 100 dB: a station in the band keeps
// its level, and one outside it does not turn up inside.
TEST(ChannelResampler, PassesTheBandFlatAndRejectsWhatWouldFoldOntoIt)
{
    for (const int rate : {96000, 192000}) {
        for (const double hz : {0.0, 3000.0, -7000.0, 12000.0, -15000.0, 19000.0, -19000.0}) {
            SCOPED_TRACE(testing::Message() << rate << " Hz, a tone at " << hz);
            const double got = NewGainDb(rate, hz);
            EXPECT_NEAR(got, 0.0, 0.02);
            EXPECT_GE(got, OldGainDb(rate, hz) - 0.01);
        }
        // Tones that land within 19 kHz of the channel's middle after the rate is divided.
        for (const double hz : {29000.0, -29000.0, 33000.0, 40000.0, -44000.0, 47500.0, 60000.0, 67000.0, -77000.0,
                                 85000.0, 95000.0}) {
            if (std::abs(hz) >= rate / 2) continue;
            SCOPED_TRACE(testing::Message() << rate << " Hz, a tone at " << hz);
            const double got = NewGainDb(rate, hz);
            EXPECT_LT(got, -75.0);
            EXPECT_LT(got, std::max(OldGainDb(rate, hz), -100.0));
        }
    }
}

// The chain hands over runs of any length, odd ones too: the stages keep their history
// and which sample is kept from one run to the next, so the output is the same as in one go.
TEST(ChannelResampler, RunsOfAnyLengthGiveTheSameOutputAsOneRun)
{
    for (const int rate : {96000, 192000, 250000}) {
        SCOPED_TRACE(rate);
        auto in = Tone(rate, 5000, rate / 2);
        for (std::size_t i = 0; i < in.size(); ++i) in[i] += Complex(std::sin(i * 0.37f), std::cos(i * 1.3f)) * 0.1f;
        ChannelResampler whole(rate, kChannelRate);
        std::vector<Complex> expected(whole.MaxOutput(in.size()));
        expected.resize(whole.Process(in, expected));
        EXPECT_NEAR(static_cast<double>(expected.size()), static_cast<double>(in.size()) * kChannelRate / rate, 2);

        ChannelResampler pieces(rate, kChannelRate);
        std::vector<Complex> got;
        std::vector<Complex> out(pieces.MaxOutput(5000));
        for (std::size_t done = 0, run = 1; done < in.size(); done += run, run = run * 7 % 4999 + 1) {
            const auto piece = std::span(in).subspan(done, std::min(run, in.size() - done));
            const std::size_t n = pieces.Process(piece, out);
            ASSERT_LE(n, pieces.MaxOutput(piece.size()));
            got.insert(got.end(), out.begin(), out.begin() + static_cast<std::ptrdiff_t>(n));
        }
        ASSERT_EQ(got.size(), expected.size());
        double worst = 0;
        for (std::size_t i = 0; i < got.size(); ++i) worst = std::max(worst, double(std::abs(got[i] - expected[i])));
        EXPECT_LT(worst, 1e-5);
    }
}

}  // namespace
}  // namespace varnox::dsp
