// Whistles on a voice: found and taken down by 20 dB within 3 s, one, two or three of
// them, followed when they drift and found again when they jump, while the voice keeps
// its level; a voice alone is never notched; and the listener's own notch.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <functional>

#include "dsp/AutoNotch.h"
#include "tests/dsp/Synth.h"
#include "tests/dsp/Voice.h"

namespace varnox::dsp {
namespace {

constexpr int kRate = 48000;

// A whistle: its frequency over time, its amplitude, and the phase it has at each sample.
struct Whistle {
    std::function<double(double)> hz;
    double amplitude;
    std::vector<double> phase;
};

Whistle MakeWhistle(std::function<double(double)> hz, double amplitude, std::size_t samples)
{
    Whistle w{std::move(hz), amplitude, std::vector<double>(samples)};
    double phase = 0.3;
    for (std::size_t n = 0; n < samples; ++n) {
        w.phase[n] = phase;
        phase = std::remainder(phase + test::kTwoPi * w.hz(static_cast<double>(n) / kRate) / kRate, test::kTwoPi);
    }
    return w;
}
Whistle Steady(double hz, double amplitude, std::size_t samples)
{
    return MakeWhistle([hz](double) { return hz; }, amplitude, samples);
}

// The whistle's part in `audio` between two times, as a complex amplitude (a lock-in
// with a Hann window): a voice under it adds about 1/sqrt(samples) of its own level.
std::complex<double> LockIn(const std::vector<float>& audio, const Whistle& w, double from, double to)
{
    const auto a = static_cast<std::size_t>(from * kRate), b = static_cast<std::size_t>(to * kRate);
    std::complex<double> sum = 0;
    double weight = 0;
    for (std::size_t n = a; n < b; ++n) {
        const double h = 0.5 - 0.5 * std::cos(test::kTwoPi * (n - a) / (b - a));
        sum += h * audio[n] * std::polar(1.0, -w.phase[n]);
        weight += h;
    }
    return 2.0 * sum / weight;
}

double Db(double ratio) { return 20 * std::log10(ratio); }

struct Notched {
    std::vector<float> audio;
    int mostNotches = 0;  // the most NotchCount() read between runs
};

// The audio through the block in 10 ms runs, as the engine hands it over.
Notched Notch(AutoNotch& notch, const std::vector<float>& audio)
{
    Notched result{audio, 0};
    const std::size_t run = kRate / 100;
    for (std::size_t i = 0; i < audio.size(); i += run) {
        const std::size_t n = std::min(run, audio.size() - i);
        notch.Process({result.audio.data() + i, n}, {result.audio.data() + i, n});
        result.mostNotches = std::max(result.mostNotches, notch.NotchCount());
    }
    return result;
}

ListenSettings Automatic()
{
    ListenSettings settings;
    settings.notch.automatic = true;
    return settings;
}

// The voice's level in `out` between two times, against the voice alone, in dB: the
// whistles' remainders, measured by lock-in, are taken out of it first.
double VoiceLevelChange(const std::vector<float>& out, const std::vector<float>& voice,
                        const std::vector<Whistle>& whistles, double from, double to)
{
    std::vector<float> rest = out;
    for (const auto& w : whistles) {
        const auto part = LockIn(out, w, from, to);
        for (std::size_t n = 0; n < rest.size(); ++n)
            rest[n] -= static_cast<float>(std::real(part * std::polar(1.0, w.phase[n])));
    }
    double outPower = 0, voicePower = 0;
    for (auto n = static_cast<std::size_t>(from * kRate); n < static_cast<std::size_t>(to * kRate); ++n) {
        outPower += rest[n] * rest[n];
        voicePower += voice[n] * voice[n];
    }
    return 10 * std::log10(outPower / voicePower);
}

// A voice in an SSB passband with a little hiss, and whistles on it (levels against the
// voice's RMS): each is 20 dB down or more from 3 s on, the voice keeps its level.
TEST(AutoNotch, TakesOneTwoAndThreeWhistlesDownWithinThreeSeconds)
{
    const struct {
        const char* what;
        std::vector<std::pair<double, double>> whistles;  // Hz, dB against the voice
    } cases[] = {
        {"one", {{1000, 0}}},
        {"two", {{700, 6}, {1900, -6}}},
        {"three", {{450, 0}, {1234.5, -10}, {2450, 10}}},
    };
    const double seconds = 6, voiceRms = 0.1;
    auto voice = test::MakeVoice(kRate, seconds, voiceRms, 2);
    std::vector<float> hiss(voice.audio.size());
    {
        test::IqBuffer noise(hiss.size());
        test::AddNoise(noise, voiceRms / 10, 5);
        for (std::size_t n = 0; n < hiss.size(); ++n) hiss[n] = noise[n].real();
    }
    std::vector<float> heard = voice.audio;
    for (std::size_t n = 0; n < heard.size(); ++n) heard[n] += hiss[n];
    test::BandLimit(heard, kRate, 300, 2700);
    std::vector<float> voiceAlone = voice.audio;  // what the voice alone is at the output's place
    test::BandLimit(voiceAlone, kRate, 300, 2700);

    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<float> audio = heard;
        std::vector<Whistle> whistles;
        for (const auto& [hz, db] : c.whistles) {
            whistles.push_back(Steady(hz, voiceRms * std::sqrt(2.0) * std::pow(10, db / 20), audio.size()));
            const auto& w = whistles.back();
            for (std::size_t n = 0; n < audio.size(); ++n) audio[n] += static_cast<float>(w.amplitude * std::cos(w.phase[n]));
        }
        AutoNotch notch(kRate);
        notch.Configure(Automatic());
        const auto out = Notch(notch, audio);
        for (const auto& w : whistles) {
            const double down = Db(w.amplitude / std::abs(LockIn(out.audio, w, 3, seconds)));
            EXPECT_GE(down, 20) << w.hz(0) << " Hz";
        }
        EXPECT_EQ(notch.NotchCount(), static_cast<int>(whistles.size()));
        // The voice alone against the hiss-free, whistle-free voice: the hiss is 20 dB
        // under it, so it adds 0.04 dB.
        const double change = VoiceLevelChange(out.audio, voiceAlone, whistles, 3, seconds);
        EXPECT_LT(std::abs(change), 1.0) << "the voice's level changed by " << change << " dB";
    }
}

// The voice of the test above, band-limited, with a little hiss.
std::vector<float> VoiceInPassband(double seconds, unsigned seed, std::vector<float>* alone = nullptr)
{
    const double voiceRms = 0.1;
    auto voice = test::MakeVoice(kRate, seconds, voiceRms, seed);
    if (alone) {
        *alone = voice.audio;
        test::BandLimit(*alone, kRate, 300, 2700);
    }
    test::IqBuffer noise(voice.audio.size());
    test::AddNoise(noise, voiceRms / 10, seed + 100);
    for (std::size_t n = 0; n < noise.size(); ++n) voice.audio[n] += noise[n].real();
    test::BandLimit(voice.audio, kRate, 300, 2700);
    return voice.audio;
}

// A whistle that drifts, as a carrier beating with a drifting oscillator does, at 10 and
// at 30 Hz a second, then jumps 700 Hz (someone retuned): followed through the drift,
// found again within 3 s of the jump, and the notch it left let go.
TEST(AutoNotch, FollowsADriftingWhistleAndFindsOneThatJumped)
{
    for (const double drift : {10.0, 30.0}) {
        SCOPED_TRACE(std::to_string(drift) + " Hz a second");
        const double seconds = 10;
        std::vector<float> voice;
        auto audio = VoiceInPassband(seconds, 3, &voice);
        const auto hz = [drift](double t) { return t < 3 ? 1000 : t < 6 ? 1000 + drift * (t - 3) : 1700; };
        const Whistle w = MakeWhistle(hz, 0.1414, audio.size());
        for (std::size_t n = 0; n < audio.size(); ++n) audio[n] += static_cast<float>(w.amplitude * std::cos(w.phase[n]));

        AutoNotch notch(kRate);
        notch.Configure(Automatic());
        const auto out = Notch(notch, audio);
        for (const auto& [from, to, what] : {std::tuple{2.0, 3.0, "steady"}, {3.5, 4.5, "drifting"}, {4.5, 5.5, "drifting"},
                                             {5.0, 6.0, "drifting"}, {9.0, 10.0, "3 s after the jump"}}) {
            const double down = Db(w.amplitude / std::abs(LockIn(out.audio, w, from, to)));
            EXPECT_GE(down, 20) << what << ", " << from << " to " << to << " s";
        }
        EXPECT_EQ(notch.NotchCount(), 1) << "the notch left behind at the jump is let go";
        EXPECT_NEAR(notch.NotchHz(0) + notch.NotchHz(1) + notch.NotchHz(2) + notch.NotchHz(3), 1700, 1);
    }
}

// Voices alone, with hiss: never a notch, so nothing of the voice is lost.
TEST(AutoNotch, LeavesAVoiceAlone)
{
    for (const unsigned seed : {1u, 2u, 4u, 5u}) {
        SCOPED_TRACE(seed);
        const auto audio = VoiceInPassband(12, seed);
        AutoNotch notch(kRate);
        notch.Configure(Automatic());
        const auto out = Notch(notch, audio);
        EXPECT_EQ(out.mostNotches, 0);
        double in = 0, kept = 0;
        for (std::size_t n = 0; n < audio.size(); ++n) in += audio[n] * audio[n], kept += out.audio[n] * out.audio[n];
        EXPECT_LT(std::abs(10 * std::log10(kept / in)), 1.0);
    }
}

// The listener's own notch, where they clicked: at once and deep, nothing else touched,
// moved when they click elsewhere; the automatic notch leaves that whistle to it. Off,
// the audio passes bit for bit.
TEST(AutoNotch, ManualNotchTakesTheToneTheListenerPicked)
{
    const std::size_t samples = 2 * kRate;
    const Whistle picked = Steady(1500, 0.1, samples), other = Steady(1200, 0.1, samples);
    std::vector<float> audio(samples);
    for (std::size_t n = 0; n < samples; ++n)
        audio[n] = static_cast<float>(0.1 * std::cos(picked.phase[n]) + 0.1 * std::cos(other.phase[n]));

    AutoNotch notch(kRate);
    EXPECT_EQ(Notch(notch, audio).audio, audio) << "off by default";

    const auto down = [](const std::vector<float>& out, const Whistle& w, double from) {
        return Db(0.1 / std::abs(LockIn(out, w, from, 2)));
    };
    ListenSettings settings;
    settings.notch.manualHz = 1500;
    AutoNotch manual(kRate);
    manual.Configure(settings);
    auto out = Notch(manual, audio);
    EXPECT_GE(down(out.audio, picked, 0.1), 30) << "within 100 ms";
    EXPECT_LT(std::abs(down(out.audio, other, 0.1)), 0.2) << "300 Hz away";
    settings.notch.manualHz = 1200;
    manual.Configure(settings);
    out = Notch(manual, audio);
    EXPECT_GE(down(out.audio, other, 0.1), 30) << "moved";
    EXPECT_LT(std::abs(down(out.audio, picked, 0.1)), 0.2);

    // With the automatic notch, which finds the other tone as a whistle.
    settings.notch = {.automatic = true, .manualHz = 1500};
    AutoNotch both(kRate);
    both.Configure(settings);
    out = Notch(both, audio);
    EXPECT_GE(down(out.audio, picked, 0.1), 30);
    EXPECT_GE(down(out.audio, other, 1.5), 20);
    ASSERT_EQ(both.NotchCount(), 1) << "the listener's tone left to the listener's notch";
    EXPECT_NEAR(both.NotchHz(0), 1200, 1);
    settings.notch.manualHz = 1200;  // onto the whistle the automatic notch holds
    both.Configure(settings);
    out = Notch(both, audio);
    EXPECT_GE(down(out.audio, picked, 0.5), 20);
    EXPECT_GE(down(out.audio, other, 0.1), 30);
    ASSERT_EQ(both.NotchCount(), 1);
    EXPECT_NEAR(both.NotchHz(0) + both.NotchHz(1), 1500, 1) << "it let 1200 Hz go and took 1500 Hz";

    ListenSettings off;
    notch.Configure(off);
    std::vector<float> inPlace = audio;
    notch.Process(inPlace, inPlace);
    EXPECT_EQ(inPlace, audio);
}

}  // namespace
}  // namespace varnox::dsp
