// The waterfall's colours: levels to the palette, and a floor and ceiling that follow the
// band's noise quickly but do not flicker with what comes and goes on it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "listen/WaterfallColours.h"

namespace varnox {
namespace {

TEST(WaterfallColours, LevelsTakeTheirPlaceBetweenFloorAndCeiling)
{
    const std::vector<float> levels{-120, -100, -70, -40, -20, std::numeric_limits<float>::quiet_NaN(), 0};
    std::vector<std::uint8_t> indices(levels.size());
    ColourIndices(levels, -100, -40, indices);
    EXPECT_EQ(indices, (std::vector<std::uint8_t>{0, 0, 128, 255, 255, 0, 255}));
    const auto& palette = WaterfallPalette();
    // Dark at the floor, white at the ceiling, each colour brighter than the one below.
    EXPECT_EQ(palette[0], 0xff00004du);
    EXPECT_EQ(palette[255], 0xffffffffu);
    const auto brightness = [](Rgb c) { return (c >> 16 & 0xff) + (c >> 8 & 0xff) + (c & 0xff); };
    for (std::size_t i = 1; i < palette.size(); ++i)
        EXPECT_GE(brightness(palette[i]) + 2, brightness(palette[i - 1])) << i;
}

// A band as the listening path hands it: noise a few dB either way in each bin, a handful of
// stations well above it, and the sound card's roll-off 20 dB down at the edges.
class Band {
public:
    explicit Band(std::size_t bins) : levels_(bins) {}

    const std::vector<float>& Frame(float noiseDbfs, float stationsDbfs, bool carrierOn = false)
    {
        std::normal_distribution<float> jitter(0, 2.5f);
        const std::size_t n = levels_.size();
        for (std::size_t i = 0; i < n; ++i) {
            const bool edge = i < n / 40 || i >= n - n / 40;
            levels_[i] = noiseDbfs + jitter(random_) - (edge ? 20 : 0);
        }
        // Six AM stations, each a carrier and 6 kHz of sidebands at 47 Hz a bin.
        for (std::size_t s = 1; s <= 6; ++s) {
            const std::size_t at = s * n / 7;
            for (std::size_t i = at - 64; i < at + 64; ++i)
                levels_[i] = std::max(levels_[i], stationsDbfs - 25 + jitter(random_));
            levels_[at] = stationsDbfs;
        }
        if (carrierOn)
            levels_[n / 3 + 20] = stationsDbfs + 10;
        return levels_;
    }

private:
    std::vector<float> levels_;
    std::mt19937 random_{7};
};

float SettledFloor(float noiseDbfs, float stationsDbfs)
{
    Band band(4096);
    NoiseFollower follower;
    for (int i = 0; i < 200; ++i)
        follower.Follow(band.Frame(noiseDbfs, stationsDbfs));
    return follower.FloorDbfs();
}

TEST(WaterfallColours, TheFloorFollowsTheNoiseWithinASecond)
{
    constexpr int FramesAllowed = 25;  // one second of frames
    const struct {
        const char* what;
        float before;
        float after;
        int rampFrames;
    } cases[] = {
        {"the noise rises 20 dB at once (a storm, the antenna switched)", -120, -100, 0},
        {"the noise rises 20 dB over 10 frames", -120, -100, 10},
        {"the noise falls 20 dB at once", -100, -120, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const float target = SettledFloor(c.after, -40);
        // Below the noise, so that it shows as texture rather than black.
        EXPECT_LT(target, c.after - 2);
        EXPECT_GT(target, c.after - 8);
        Band band(4096);
        NoiseFollower follower;
        for (int i = 0; i < 100; ++i)
            follower.Follow(band.Frame(c.before, -40));
        for (int i = 1; i <= c.rampFrames; ++i)
            follower.Follow(band.Frame(c.before + (c.after - c.before) * i / c.rampFrames, -40));
        for (int i = 0; i < FramesAllowed; ++i)
            follower.Follow(band.Frame(c.after, -40));
        EXPECT_NEAR(follower.FloorDbfs(), target, 1.0);
        // The strongest stations at the top of the palette, weak signals with room below.
        EXPECT_LE(follower.CeilingDbfs(), -40);
        EXPECT_GE(follower.CeilingDbfs() - follower.FloorDbfs(), NoiseFollower::MinSpanDb);
    }
}

TEST(WaterfallColours, ACarrierComingAndGoingOrAFadingStationDoesNotMakeThemFlicker)
{
    Band band(4096);
    NoiseFollower follower;
    for (int i = 0; i < 100; ++i)
        follower.Follow(band.Frame(-115, -60));
    float floor = follower.FloorDbfs();
    float ceiling = follower.CeilingDbfs();
    float biggestFloorStep = 0;
    float biggestCeilingStep = 0;
    for (int i = 0; i < 250; ++i) {
        // The stations fade by 10 dB every two seconds; a carrier keys every third frame.
        const float fading = -60 + 5 * std::sin(i * 2 * 3.14159f / 50);
        follower.Follow(band.Frame(-115, fading, i % 3 == 0));
        biggestFloorStep = std::max(biggestFloorStep, std::abs(follower.FloorDbfs() - floor));
        biggestCeilingStep = std::max(biggestCeilingStep, std::abs(follower.CeilingDbfs() - ceiling));
        floor = follower.FloorDbfs();
        ceiling = follower.CeilingDbfs();
    }
    EXPECT_LT(biggestFloorStep, 0.25f) << "the floor steadier than the eye can see";
    EXPECT_LT(biggestCeilingStep, 1.5f);
}

}  // namespace
}  // namespace varnox
