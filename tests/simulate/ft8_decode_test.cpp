// The judge of the FT8 signals: WSJT-X's own decoder. The band is taken as a listener
// takes it, the I/Q at a local oscillator below 14074 kHz through the listening chain
// in USB, its audio at 12 kHz in a 16-bit WAV of one 15-second cycle, and jt9 must read
// every message of the list from it.
#include <gtest/gtest.h>

#include <set>

#include "BandRig.h"
#include "dsp/Blocks.h"
#include "dsp/ListenChain.h"
#include "tests/support/ScratchDir.h"
#include "tests/support/Wsjtx.h"

namespace varnox {
namespace {

constexpr double kDialHz = 14074000;
constexpr int kDecodeRate = test::kFt8Rate;

TEST(SimulatedBand, WsjtxDecodesEveryFt8MessageOfTheList)
{
    if (!test::HaveProgram("jt9"))
        GTEST_SKIP() << "jt9 is not installed (Debian's wsjtx package): the FT8 signals cannot be decoded";
    const SimulatedBand& band = BuiltInBand();
    std::set<std::string> wanted;
    for (const Station& s : band.stations)
        if (s.mode == StationMode::Ft8 && s.hz == kDialHz) wanted.insert(s.text);
    ASSERT_GE(wanted.size(), 3u) << "the list has FT8 signals at 14074 kHz";

    // With the receiver's flaws, as a listener has them: 10 kHz below the dial, the
    // mirror of the FT8 signals falls where nothing else is.
    const int rate = 48000;
    const double lo = kDialHz - 10000;
    auto tuned = test::Tune(band, rate, lo, true, test::kCycleStartUtc);
    ListenSettings params = SettingsFor(Mode::Usb);
    params.passbandHz = 3000;
    params.agc = false;
    params.volume = 1;
    dsp::ChainConfig config;
    config.sampleRate = rate;
    config.maxBlock = rate / 100;
    dsp::ListenChain chain(config, params, static_cast<int>(kDialHz - lo));
    std::vector<float> audio;
    std::vector<float> block(chain.MaxAudioFrames(config.maxBlock));
    for (int i = 0; i < 15 * 100; ++i) {
        const test::Iq iq = test::Take(*tuned.source, 0.01);
        const std::size_t n = chain.Process(iq, block);
        audio.insert(audio.end(), block.begin(), block.begin() + static_cast<std::ptrdiff_t>(n));
    }

    // 48 kHz audio to jt9's 12 kHz, at a level that uses the 16 bits without clipping.
    dsp::Resampler down(dsp::ListenChain::kAudioRate, kDecodeRate);
    std::vector<std::complex<float>> wide(audio.begin(), audio.end());
    std::vector<std::complex<float>> narrow(down.MaxOutput(wide.size()));
    narrow.resize(down.process(wide, narrow));
    double power = 0;
    for (const auto& s : narrow) power += s.real() * s.real();
    const float scale = static_cast<float>(0.05 / std::sqrt(power / narrow.size()));
    std::vector<float> wav;
    for (const auto& s : narrow) wav.push_back(scale * s.real());
    wav.resize(15 * kDecodeRate);

    test::ScratchDir folder("varnox_ft8");
    const std::set<std::string> decoded = test::Jt9Decode(folder.Path(), wav);
    for (const std::string& message : wanted)
        EXPECT_EQ(decoded.count(message), 1u) << "jt9 did not decode \"" << message << "\"";
    EXPECT_EQ(decoded.size(), wanted.size()) << "and nothing else";
}

}  // namespace
}  // namespace varnox
