// The panorama from two steps of 49 m: each station where it is, at the level a meter would
// read, only the middle of each passband used, neighbours' skirts and mirror images not
// taken for stations.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "dsp/Panorama.h"
#include "tests/dsp/Synth.h"

namespace varnox::dsp {
namespace {

constexpr int kRate = 192000;
constexpr int kFft = 1024;
constexpr double kLoA = 5980e3, kLoB = 6130e3;

double Amplitude(double dbfs) { return std::pow(10.0, dbfs / 20); }

// What the two steps hear: an offset from their own oscillator for each station.
PanoramaPicture TwoSteps(StepSpectrum& spectrum)
{
    test::IqBuffer a(4096), b(4096);
    test::AddAm(a, kRate, 5975e3 - kLoA, Amplitude(-46), 1000, 0.5);
    test::AddTone(a, kRate, 5995e3 - kLoA, Amplitude(-40));
    test::AddTone(a, kRate, 6040e3 - kLoA, Amplitude(-60));
    test::AddTone(a, kRate, 6070e3 - kLoA, Amplitude(-40));  // near A's edge, in B's part: B hears nothing there
    test::AddTone(b, kRate, 6075e3 - kLoB, Amplitude(-30));
    test::AddTone(b, kRate, 6100e3 - kLoB, Amplitude(-36));
    test::AddTone(b, kRate, 6160e3 - kLoB, Amplitude(-56));  // 6100's mirror image, 20 dB down
    test::AddTone(b, kRate, 6145e3 - kLoB, Amplitude(-70));
    test::AddNoise(a, 1e-4, 1);
    test::AddNoise(b, 1e-4, 2);
    PanoramaPicture picture(5900e3, 6200e3, static_cast<double>(kRate) / kFft, spectrum.NoiseBins());
    const double middle = (kLoA + kLoB) / 2;
    picture.Lay({kLoA, 5900e3, middle, kRate, spectrum.Dbfs(a)});
    picture.Lay({kLoB, middle, 6200e3, kRate, spectrum.Dbfs(b)});
    return picture;
}

TEST(Panorama, EachStationOnItsChannelAtTheLevelAMeterReads)
{
    StepSpectrum spectrum(kFft);
    const PanoramaPicture picture = TwoSteps(spectrum);
    PanoramaSearch search;
    search.channels = {{5900e3, 6200e3, 5000}};
    struct Expected {
        double hz;
        float channelDbfs;
    };
    const auto check = [&](const std::vector<Expected>& expected) {
        const std::vector<PanoramaSignal> found = FindPanoramaSignals(picture, search);
        ASSERT_EQ(found.size(), expected.size());
        for (std::size_t i = 0; i < found.size(); ++i) {
            SCOPED_TRACE(expected[i].hz);
            EXPECT_EQ(found[i].hz, expected[i].hz);
            EXPECT_NEAR(found[i].channelDbfs, expected[i].channelDbfs, 1.0);
        }
    };
    // The AM station's side bands add 0.5 dB to its carrier; 6070 kHz lay beyond the middle
    // of the step that heard it.
    check({{5975e3, -45.5f}, {5995e3, -40}, {6040e3, -60}, {6075e3, -30}, {6100e3, -36}, {6145e3, -70}, {6160e3, -56}});
    search.dropMirrors = true;
    check({{5975e3, -45.5f}, {5995e3, -40}, {6040e3, -60}, {6075e3, -30}, {6100e3, -36}, {6145e3, -70}});
}

TEST(Panorama, OutsideTheChannelsAPeakIsWhereItIs)
{
    StepSpectrum spectrum(kFft);
    const PanoramaPicture picture = TwoSteps(spectrum);
    const std::vector<PanoramaSignal> found = FindPanoramaSignals(picture, {});
    std::vector<double> khz;
    for (const PanoramaSignal& s : found) khz.push_back(std::round(s.hz / 1000));
    // To a bin of 187.5 Hz; the AM station's side bands 1 kHz away are within its spacing.
    EXPECT_EQ(khz, (std::vector<double>{5975, 5995, 6040, 6075, 6100, 6145, 6160}));
    EXPECT_NEAR(found[3].peakDbfs, -30, 1);
}

}  // namespace
}  // namespace varnox::dsp
