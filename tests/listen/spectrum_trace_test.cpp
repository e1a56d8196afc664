// The spectrum's line: averaged over the frames asked for, peaks held until cleared.
#include <gtest/gtest.h>

#include <vector>

#include "listen/SpectrumTrace.h"

namespace varnox {
namespace {

TEST(SpectrumTrace, AveragingFollowsAStepOverTheFramesAsked)
{
    // The average closes 1/frames of the remaining gap with each frame. For 4 frames, the first
    // covers 20 / 4 = 5 dB, and after the fourth (3/4)^4 = 0.3164 of the step is still left; for
    // 16 it is (15/16)^16 = 0.3561.
    const struct {
        int frames;
        float afterOne;    // of a 20 dB step, covered after one frame
        float afterFrames; // and after `frames` frames: 1 - 1/e or so
    } cases[] = {
        {1, 20, 20},
        {4, 5, 20 * (1 - 0.3164f)},
        {16, 1.25f, 20 * (1 - 0.3561f)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.frames);
        SpectrumTrace trace;
        trace.SetAveraging(c.frames);
        const std::vector<float> quiet(8, -120.0f);
        const std::vector<float> loud(8, -100.0f);
        // Five frames are too few to settle from zero at 16 frames, so an exact -120 shows that
        // the first frame sets the average outright.
        for (int i = 0; i < 5; ++i)
            trace.Add(quiet);
        EXPECT_FLOAT_EQ(trace.Average()[3], -120) << "a steady band stays where it is";
        trace.Add(loud);
        EXPECT_NEAR(trace.Average()[3] + 120, c.afterOne, 0.01);
        // Starts at 1 because one loud frame is already in.
        for (int i = 1; i < c.frames; ++i)
            trace.Add(loud);
        EXPECT_NEAR(trace.Average()[3] + 120, c.afterFrames, 0.01);
    }
}

TEST(SpectrumTrace, PeaksStayAfterTheCarrierUntilClearedOrAnotherBand)
{
    SpectrumTrace trace;
    trace.SetAveraging(8);
    trace.SetPeakHold(true);
    std::vector<float> frame(16, -120.0f);
    frame[5] = -30;
    trace.Add(frame);
    frame[5] = -120;
    // With averaging over 8, (7/8)^100 leaves about a millionth of the 90 dB, well inside the 0.01
    // tolerance.
    for (int i = 0; i < 100; ++i)
        trace.Add(frame);
    ASSERT_EQ(trace.Peaks().size(), 16u);
    EXPECT_FLOAT_EQ(trace.Peaks()[5], -30) << "at the level of the one frame it came in, not averaged away";
    EXPECT_NEAR(trace.Average()[5], -120, 0.01);
    trace.ResetPeaks();
    EXPECT_TRUE(trace.Peaks().empty());
    // Peaks are empty after a reset until a frame refills them.
    trace.Add(frame);
    EXPECT_FLOAT_EQ(trace.Peaks()[5], -120);
    // Another rate: other bins, nothing held over.
    frame[5] = -30;
    // Puts a -30 peak back, so that a peak carried into the 32-bin frame would show above its
    // -110.
    trace.Add(frame);
    trace.Add(std::vector<float>(32, -110.0f));
    EXPECT_FLOAT_EQ(trace.Peaks()[5], -110);
    EXPECT_FLOAT_EQ(trace.Average()[5], -110);
    trace.SetPeakHold(false);
    trace.Add(frame);
    EXPECT_TRUE(trace.Peaks().empty());
}

}  // namespace
}  // namespace varnox
