// The receiver's flaws as the simulated band has them: the quadrature error's mirror image
// about 20 dB down, not equally deep across the band, and the DC offset; and neither when
// switched off.
#include <gtest/gtest.h>

#include "BandRig.h"

namespace varnox {
namespace {

using test::Look;
using test::Take;
using test::Tune;

TEST(SimulatedBand, TheQuadratureErrorMirrorsTheBandAbout20DbDown)
{
    std::string error;
    // Two carriers on one side of the local oscillator (6060 kHz), nothing on the other.
    const std::optional<SimulatedBand> band = ParseBand("6068  AM  -30\n6078  AM  -40\n", &error);
    ASSERT_TRUE(band) << error;
    const auto flawed = Look(Take(*Tune(*band, 48000, 6060000, true).source, 2), 48000);
    const double near = flawed.At(8000) - flawed.At(-8000);
    const double far = flawed.At(18000) - flawed.At(-18000);
    EXPECT_NEAR(near, 20, 2.5) << "the mirror of +8 kHz at -8 kHz";
    EXPECT_NEAR(far, 20, 2.5) << "the mirror of +18 kHz at -18 kHz";
    EXPECT_GT(std::abs(near - far), 0.2) << "the error varies a little across the band";
    EXPECT_GT(flawed.At(0), flawed.Floor() + 30) << "the DC offset: a carrier at the local oscillator";

    const auto clean = Look(Take(*Tune(*band, 48000, 6060000, false).source, 2), 48000);
    EXPECT_NEAR(clean.At(8000), flawed.At(8000), 0.3) << "the station keeps its level";
    for (double mirror : {-8000.0, -18000.0, 0.0})
        EXPECT_LT(clean.Strongest(mirror - 150, mirror + 150).first, clean.Floor() + 6) << mirror << " Hz: only noise";
}

}  // namespace
}  // namespace varnox
