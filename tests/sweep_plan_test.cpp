// The sweep's steps: the whole range covered edge to edge, only the middle of each passband
// used, no more steps than the bands' steps make needed, and the plans the session makes.
#include <gtest/gtest.h>

#include <cmath>

#include "tuning/BandPlan.h"
#include "tuning/SweepPlan.h"

namespace varnox {
namespace {

const DialState Start{StartBand, StartTuningCount, StartOffsetKhz};

TEST(SweepPlan, CoversTheRangeEdgeToEdgeWithTheMiddleOfEachPassband)
{
    struct Case {
        double lowHz, highHz;
        int rate;
        std::size_t atMostSteps;
    };
    const Case cases[] = {
        {130e3, 30e6, 192000, 200},  // about 160 kHz a step; 150 kHz in 10...30 MHz, whose steps are 25 kHz
        {5.9e6, 6.2e6, 192000, 2},   // 49 m
        {2.3e6, 2.495e6, 192000, 2}, // 120 m, across no band's edge
        {25.67e6, 26.1e6, 96000, 6},
        {130e3, 800e3, 48000, 18},   // long wave in 0.5 kHz steps
        {9.4e6, 9.41e6, 48000, 1},   // narrower than one step: one, in the middle
        {29.9e6, 30e6, 192000, 1},   // up to the last count
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.lowHz) + " to " + std::to_string(c.highHz) + " at " + std::to_string(c.rate));
        const int half = SweepUsableHalfHz(c.rate);
        const std::vector<SweepStep> steps = PlanSweep(c.lowHz, c.highHz, half, Start);
        ASSERT_FALSE(steps.empty());
        EXPECT_LE(steps.size(), c.atMostSteps);
        EXPECT_EQ(steps.front().fromHz, c.lowHz);
        EXPECT_EQ(steps.back().toHz, c.highHz);
        DialState now = Start;
        for (std::size_t i = 0; i < steps.size(); ++i) {
            const SweepStep& s = steps[i];
            if (i > 0) {
                EXPECT_EQ(s.fromHz, steps[i - 1].toHz) << "step " << i << " leaves no gap and no overlap";
                EXPECT_GT(s.loHz, steps[i - 1].loHz);
            }
            EXPECT_LT(s.fromHz, s.toHz);
            EXPECT_GE(s.fromHz, s.loHz - half) << "step " << i << " uses only the flat middle";
            EXPECT_LE(s.toHz, s.loHz + half) << "step " << i;
            // What the session's CentreOn makes of the asked frequency from the step before.
            EXPECT_EQ(PlanDial(s.askedHz, now, DialAim::Centre), s.plan) << "step " << i;
            EXPECT_EQ(s.loHz, PlanLocalOscillatorHz(s.plan));
            now = {s.plan.row, s.plan.count, s.plan.offsetKhz};
        }
    }
}

TEST(SweepPlan, ABroadcastBandInsideOneReceiverBandStaysInIt)
{
    for (const SweepStep& s : PlanSweep(5.9e6, 6.2e6, SweepUsableHalfHz(192000), Start))
        EXPECT_EQ(s.plan.row, StartBand) << "no band button pressed for 49 m";
}

TEST(SweepPlan, NothingOutsideTheReceiversRangeOrTurnedRound)
{
    EXPECT_TRUE(PlanSweep(100e3, 1e6, 80000, Start).empty());
    EXPECT_TRUE(PlanSweep(1e6, 31e6, 80000, Start).empty());
    EXPECT_TRUE(PlanSweep(7e6, 6e6, 80000, Start).empty());
    EXPECT_TRUE(PlanSweep(6e6, 7e6, 0, Start).empty());
}

}  // namespace
}  // namespace varnox
