// A recording takes the audio the listener would hear at full volume, unmuted: turning the
// speaker down or muting it for the night leaves the recording as it was.
#include <gtest/gtest.h>

#include "dsp/ListenChain.h"
#include "tests/dsp/Synth.h"

namespace varnox::dsp {
namespace {

constexpr int kRate = 96000;

// The chain's played audio and its recording audio for one second of an AM station, in the
// engine's runs of 10 ms.
std::pair<std::vector<float>, std::vector<float>> PlayedAndRecorded(const ListenSettings& settings)
{
    test::IqBuffer iq(kRate);
    test::AddAm(iq, kRate, 5000, 0.3, 1000, 0.8);
    test::AddNoise(iq, 0.01);
    ChainConfig config;
    config.sampleRate = kRate;
    config.maxBlock = kRate / 100;
    ListenChain chain(config, settings, 5000);
    std::vector<float> played, recorded, block(chain.MaxAudioFrames(config.maxBlock));
    for (std::size_t i = 0; i < iq.size(); i += config.maxBlock) {
        const std::size_t frames = chain.Process({iq.data() + i, config.maxBlock}, block);
        played.insert(played.end(), block.begin(), block.begin() + static_cast<std::ptrdiff_t>(frames));
        const std::span<const float> kept = chain.RecordingAudio();
        EXPECT_EQ(kept.size(), frames) << "the whole run kept";
        recorded.insert(recorded.end(), kept.begin(), kept.end());
    }
    return {played, recorded};
}

TEST(RecordingTap, TheRecordingIsTheAudioAtFullVolumeWhateverTheListenerSet)
{
    ListenSettings full = SettingsFor(Mode::Am);
    full.volume = 1;
    const auto [fullPlayed, fullRecorded] = PlayedAndRecorded(full);
    EXPECT_EQ(fullRecorded, fullPlayed) << "at full volume, what is heard is what is recorded";
    EXPECT_GT(test::AnalyseAudio(fullRecorded, 4800).At(1000), -20) << "the tone is there";

    const struct {
        float volume;
        bool mute;
    } cases[] = {{0.5f, false}, {0.05f, false}, {0, false}, {1, true}, {0.3f, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "volume " << c.volume << (c.mute ? ", muted" : ""));
        ListenSettings settings = full;
        settings.volume = c.volume;
        settings.mute = c.mute;
        const auto [played, recorded] = PlayedAndRecorded(settings);
        EXPECT_EQ(recorded, fullPlayed);
        EXPECT_NE(played, fullPlayed) << "the speaker follows the listener";
    }
}

}  // namespace
}  // namespace varnox::dsp
