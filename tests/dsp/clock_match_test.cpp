// The clock matching against a simulated output: a buffer written in blocks by one clock and
// emptied in lumps by another, apart by as much as two sound cards can be.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "dsp/ClockMatch.h"

namespace varnox::dsp {
namespace {

constexpr int kRate = 48000;
constexpr double kTarget = 1200;  // 25 ms

struct Course {
    double lowestFill = 1e9;   // the least left, just before a block came
    double highestFill = 0;
    double straysFrames = 0;   // the farthest the fill moved from its level
    double finalPpm = 0;
    double ratioSpreadPpm = 0;  // over the last minute: how much the rate wanders once settled
};

// The writer brings 10 ms of the input's clock each time and resamples it by the loop's
// ratio; the reader takes 10 ms lumps by its own clock, ppm apart. `jitterMs` shifts when
// each block arrives (an engine thread held up), `burstAt` adds one lump of extra audio.
Course Simulate(double ppm, double minutes, double jitterMs = 0, double burstFrames = 0)
{
    ClockMatch loop(kRate, 960, 1920);
    double fill = kTarget;
    double ratio = 1;
    Course run;
    double lowRatio = 2, highRatio = 0;
    const double inputBlock = 480.0 * (1 + ppm * 1e-6);  // per 10 ms of the output's clock
    const int steps = static_cast<int>(minutes * 60 * 100);
    unsigned seed = 1;
    for (int i = 0; i < steps; ++i) {
        // A late block: the reader takes its lump first, and the writer catches up after.
        seed = seed * 1103515245u + 12345u;
        const double late = jitterMs * ((seed >> 16) % 1000) / 1000.0 * 48;
        fill -= 480;
        run.lowestFill = std::min(run.lowestFill, fill - late);
        fill += inputBlock * ratio;
        if (i == steps / 3) fill += burstFrames;
        run.highestFill = std::max(run.highestFill, fill);
        run.straysFrames = std::max(run.straysFrames, std::abs(fill - kTarget));
        ratio = loop.Update(fill, 480);
        if (i > steps - 6000) {
            lowRatio = std::min(lowRatio, ratio);
            highRatio = std::max(highRatio, ratio);
        }
    }
    run.finalPpm = loop.CorrectionPpm();
    run.ratioSpreadPpm = (highRatio - lowRatio) * 1e6;
    return run;
}

// Two cards up to 100 ppm apart either way (and a bad one at 1000), blocks up to 5 ms late:
// over an hour the fill strays by under 1 ms per 100 ppm, so it never nears empty (an
// underrun) or the ring's 60 ms (a drop); the correction settles on the clocks'
// difference, and once settled the rate hardly moves.
TEST(ClockMatch, HoldsTheFillWhateverTheClocksDifference)
{
    const struct {
        double ppm;
        double straysFrames;
    } cases[] = {{100, 48}, {-100, 48}, {30, 15}, {1000, 400}, {-1000, 400}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ppm);
        const Course run = Simulate(c.ppm, 60, 5);
        EXPECT_LT(run.straysFrames, c.straysFrames);
        EXPECT_GT(run.lowestFill, 0.0);
        EXPECT_LT(run.highestFill, 2880.0);
        EXPECT_NEAR(run.finalPpm, c.ppm, 2.0);
        EXPECT_LT(run.ratioSpreadPpm, 5.0);
    }
}

// A burst of 20 ms more audio (a capture that delivered late, all at once) is played away
// by a slightly faster rate, never beyond the limit, and the loop settles again.
TEST(ClockMatch, ABurstIsPlayedAwayWithinTheLimit)
{
    const Course run = Simulate(100, 20, 0, 960);
    EXPECT_LT(run.highestFill, kTarget + 960 + 100);
    EXPECT_NEAR(run.finalPpm, 100, 2.0);
    // An output that does not take its audio (the fill stands 40 ms above its level): the
    // rate leans on the limit, and no further.
    ClockMatch loop(kRate, 960, 1920);
    for (int i = 0; i < 100 * 60; ++i) loop.Update(kTarget, 480);
    for (int i = 0; i < 100 * 60; ++i) loop.Update(kTarget + 1920, 480);
    EXPECT_NEAR(loop.CorrectionPpm(), ClockMatch::kLimitPpm, 1e-6);
}

// A tone through the nudged resampler keeps its level and its phase runs smoothly across
// a change of rate: no click where the loop moves it.
TEST(NudgedResampler, ATonePassesWithoutAStepWhenTheRateMoves)
{
    NudgedResampler resampler(false);
    std::vector<float> in(480), out(resampler.MaxOutput(480)), all;
    double phase = 0;
    for (int block = 0; block < 200; ++block) {
        resampler.SetRatio(block % 2 ? 1 + 1e-3 : 1 - 1e-3);
        for (float& x : in) {
            x = static_cast<float>(0.5 * std::sin(phase));
            phase += 2 * M_PI * 1000.0 / kRate;
        }
        const std::size_t n = resampler.Process(in, out);
        ASSERT_GE(n, 478u);
        ASSERT_LE(n, 482u);
        all.insert(all.end(), out.begin(), out.begin() + static_cast<long>(n));
    }
    // Past the filter's start: the amplitude holds, and no step between neighbours is larger
    // than the tone's own slope allows.
    const double maxStep = 0.5 * 2 * M_PI * 1000.0 / kRate * 1.01;
    float peak = 0;
    for (std::size_t i = 1000; i < all.size(); ++i) {
        peak = std::max(peak, std::abs(all[i]));
        EXPECT_LE(std::abs(all[i] - all[i - 1]), maxStep) << "at " << i;
    }
    EXPECT_NEAR(peak, 0.5, 0.005);
}

}  // namespace
}  // namespace varnox::dsp
