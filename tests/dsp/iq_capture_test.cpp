// The capture a sweep takes its I/Q from: exactly the samples from the position asked for,
// across runs of any length; never any from before it; an ask replaced is never answered.
#include <gtest/gtest.h>

#include <vector>

#include "dsp/IqCapture.h"

namespace varnox::dsp {
namespace {

// Runs of these lengths, each sample holding its own position.
void Pass(IqCapture& capture, std::uint64_t& position, std::initializer_list<std::size_t> runs)
{
    for (std::size_t n : runs) {
        std::vector<Complex> in(n), out(n);
        for (std::size_t i = 0; i < n; ++i) in[i] = Complex(static_cast<float>(position + i), 0);
        EXPECT_EQ(capture.Process(in, out), n);
        EXPECT_EQ(out, in) << "passed on untouched";
        position += n;
        EXPECT_EQ(capture.Position(), position);
    }
}

void ExpectFrom(const std::vector<Complex>& iq, std::uint64_t from, std::size_t frames)
{
    ASSERT_EQ(iq.size(), frames);
    for (std::size_t i = 0; i < frames; ++i)
        ASSERT_EQ(iq[i].real(), static_cast<float>(from + i)) << "sample " << i;
}

TEST(IqCapture, TakesExactlyTheSamplesFromThePositionAskedFor)
{
    IqCapture capture(1000);
    std::uint64_t position = 0;
    std::vector<Complex> iq;
    std::uint64_t from = 0;
    Pass(capture, position, {480});
    // From a position ahead, across runs that start and end inside it.
    capture.Ask(1, 700, 300);
    Pass(capture, position, {100, 300});
    EXPECT_FALSE(capture.Take(1, iq)) << "not all of it has passed";
    Pass(capture, position, {480});
    ASSERT_TRUE(capture.Take(1, iq, &from));
    EXPECT_EQ(from, 700u);
    ExpectFrom(iq, 700, 300);

    // A start already gone: from the first run the ask meets, never earlier.
    capture.Ask(2, 10, 50);
    Pass(capture, position, {480});
    ASSERT_TRUE(capture.Take(2, iq, &from));
    EXPECT_EQ(from, 1360u);
    ExpectFrom(iq, 1360, 50);
    EXPECT_FALSE(capture.Take(1, iq)) << "an older ticket is not answered";

    // An ask replaced before it is met is never answered; the new one is.
    capture.Ask(3, 3000, 100);
    capture.Ask(4, 2100, 2000);  // more than the capture holds: as much as it holds
    Pass(capture, position, {480, 480, 480, 480, 480});
    EXPECT_FALSE(capture.Take(3, iq));
    ASSERT_TRUE(capture.Take(4, iq, &from));
    ExpectFrom(iq, 2100, 1000);
}

}  // namespace
}  // namespace varnox::dsp
