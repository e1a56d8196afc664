// The filters run in plain loops for speed: the DC blocker on every I/Q sample, the channel's elliptic sections.
#include <gtest/gtest.h>
#include <liquid/liquid.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <random>
#include <vector>

#include "dsp/Blocks.h"
#include "dsp/SosCascade.h"

namespace varnox::dsp {
namespace {

using Samples = std::vector<std::complex<float>>;

Samples Noise(std::size_t n)
{
    std::mt19937 random(7);
    std::normal_distribution<float> gauss(0.0f, 0.3f);
    Samples out(n);
    for (auto& s : out) s = {gauss(random), gauss(random)};
    return out;
}

// The design is liquid-dsp's, so its own filter object of the same design is the judge:
// a coefficient out of place or a sign wrong shows as a difference far above rounding.
TEST(PlainFilters, TheChannelSectionsFilterAsLiquidsFilterOfTheSameDesign)
{
    constexpr unsigned kOrder = 8;
    for (const float cutoff : {125.0f / 48000, 1200.0f / 48000, 3000.0f / 48000, 0.3f}) {
        SCOPED_TRACE(cutoff);
        float b[3 * kOrder / 2];
        float a[3 * kOrder / 2];
        liquid_iirdes(LIQUID_IIRDES_ELLIP, LIQUID_IIRDES_LOWPASS, LIQUID_IIRDES_SOS, kOrder, cutoff, 0, 0.1f, 70, b, a);
        iirfilt_crcf judge =
            iirfilt_crcf_create_prototype(LIQUID_IIRDES_ELLIP, LIQUID_IIRDES_LOWPASS, LIQUID_IIRDES_SOS, kOrder, cutoff,
                                          0, 0.1f, 70);
        SosCascade sections(b, a);
        const Samples in = Noise(48000);
        Samples expected(in.size());
        iirfilt_crcf_execute_block(judge, reinterpret_cast<liquid_float_complex*>(const_cast<std::complex<float>*>(in.data())),
                                   static_cast<unsigned>(in.size()),
                                   reinterpret_cast<liquid_float_complex*>(expected.data()));
        iirfilt_crcf_destroy(judge);
        Samples got = in;
        // In runs of different lengths, as the chain's blocks come: the state carries over.
        for (std::size_t done = 0, run = 1; done < got.size(); done += run, run = run * 3 % 997 + 1)
            sections.Process(std::span(got).subspan(done, std::min(run, got.size() - done)));
        double worst = 0;
        for (std::size_t i = 0; i < in.size(); ++i) worst = std::max(worst, double(std::abs(got[i] - expected[i])));
        EXPECT_LT(worst, 1e-4);
    }
}

// A sound card's offset goes; a carrier a little off the oscillator stays as it was.
TEST(PlainFilters, TheDcBlockerTakesOutTheOffsetAndLeavesACarrierAlone)
{
    constexpr int kRate = 192000;
    constexpr double kHz = 1000;
    const std::complex<float> offset(0.05f, -0.03f);
    Samples in(kRate);
    for (std::size_t i = 0; i < in.size(); ++i)
        in[i] = offset + 0.1f * std::polar(1.0f, static_cast<float>(2 * std::numbers::pi * kHz * double(i) / kRate));
    DcBlocker blocker;
    Samples out = in;
    for (std::size_t done = 0; done < out.size(); done += 1920)  // in place, 10 ms at a time
        blocker.process(std::span(out).subspan(done, 1920), std::span(out).subspan(done, 1920));
    // The last tenth of a second, whole periods of the carrier.
    std::complex<double> mean = 0;
    double power = 0;
    for (std::size_t i = out.size() - kRate / 10; i < out.size(); ++i) {
        mean += std::complex<double>(out[i]);
        power += std::norm(out[i]);
    }
    mean /= kRate / 10.0;
    power /= kRate / 10.0;
    EXPECT_LT(std::abs(mean), 1e-4) << "the offset is still there";
    EXPECT_NEAR(10 * std::log10(power / 0.01), 0.0, 0.05) << "the carrier's level changed";
}

// The blocker works four samples at a time from the output before them: in runs of every
// length, in place and not, it gives what the one-pole recursion gives sample by sample.
TEST(PlainFilters, TheDcBlockerInRunsOfAnyLengthIsTheRecursion)
{
    const Samples in = Noise(20000);
    Samples expected(in.size());
    std::complex<double> lastIn = 0, lastOut = 0;
    for (std::size_t i = 0; i < in.size(); ++i) {
        lastOut = std::complex<double>(in[i]) - lastIn + (1.0 - 1e-3) * lastOut;
        lastIn = in[i];
        expected[i] = std::complex<float>(lastOut);
    }
    for (const bool inPlace : {false, true}) {
        SCOPED_TRACE(inPlace ? "in place" : "into another array");
        DcBlocker blocker;
        Samples got = inPlace ? in : Samples(in.size());
        for (std::size_t done = 0, run = 1; done < in.size(); done += run, run = run * 5 % 31 + 1) {
            run = std::min(run, in.size() - done);
            blocker.process(std::span(inPlace ? got : in).subspan(done, run), std::span(got).subspan(done, run));
        }
        double worst = 0;
        for (std::size_t i = 0; i < in.size(); ++i) worst = std::max(worst, double(std::abs(got[i] - expected[i])));
        EXPECT_LT(worst, 1e-5);
    }
}

}  // namespace
}  // namespace varnox::dsp
