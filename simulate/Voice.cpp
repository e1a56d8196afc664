#include "simulate/Voice.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace varnox {

namespace {

// Vowels by their first three formants, in Hz, as a man's voice has them; a woman's are
// about 15 % higher.
constexpr float kVowels[][3] = {
    {270, 2290, 3010},  // heed
    {390, 1990, 2550},  // hid
    {530, 1840, 2480},  // head
    {660, 1720, 2410},  // had
    {730, 1090, 2440},  // father
    {570, 840, 2410},   // law
    {300, 870, 2240},   // who
    {640, 1190, 2390},  // but
};
constexpr float kFormantBandwidthHz[3] = {80, 100, 150};

// How fast the tract and the loudness move: the formants glide over some 30 ms, the
// loudness over some 8 ms (a syllable's onset, no click).
constexpr float kGlideSeconds = 0.03f;
constexpr float kLoudnessSeconds = 0.008f;
// The resonators are retuned every 2 ms: a formant moves too little in that time to hear the steps.
constexpr float kRetuneSeconds = 0.002f;

// The level that puts talk near -15 dBFS RMS with its peaks inside full scale.
constexpr float kLevel = 3.0f;
constexpr float kHissLevel = 0.05f;

float OnePole(float seconds, int rate) { return 1.0f - std::exp(-1.0f / (seconds * static_cast<float>(rate))); }

// Peaks are rounded off rather than cut: a soft limit, as a broadcast processor has.
float Limit(float x) { return x / std::sqrt(1.0f + x * x); }

}  // namespace

Voice::Voice(int sampleRate, std::uint64_t seed, Audio audio)
    : rate_(sampleRate),
      random_(seed),
      female_(seed % 3 == 1),
      pitchHz_(female_ ? random_.Between(185, 230) : random_.Between(95, 140)),
      pace_(random_.Between(0.85f, 1.2f))
{
    // An 8th-order Butterworth low-pass (its four sections' Q), steep as a transmitter's
    // audio filter, and a 4th-order high-pass: below 80 Hz against the buzz's DC, below
    // 300 Hz where a speech filter starts.
    constexpr double lowQ[] = {0.5098, 0.6013, 0.9000, 2.5629};
    const double top = audio == Audio::Broadcast ? 4300 : 2800;
    const double bottom = audio == Audio::Broadcast ? 80 : 300;
    for (int i = 0; i < 4; ++i)
        shape_[i] = Biquad::LowPass(top, lowQ[i], rate_);
    shape_[4] = Biquad::HighPass(bottom, 0.5412, rate_);
    shape_[5] = Biquad::HighPass(bottom, 1.3066, rate_);
    // Each speaker starts somewhere else in a phrase.
    left_ = static_cast<std::uint32_t>(random_.Between(0.05f, 1.0f) * rate_);
    for (int i = 0; i < 3; ++i)
        tract_[i].Tune(formant_[i], kFormantBandwidthHz[i], rate_);
    fricative_.Tune(hissHz_, 900, rate_);
}

void Voice::NextSound()
{
    const auto seconds = [&](float low, float high) {
        return static_cast<std::uint32_t>(random_.Between(low, high) * pace_ * rate_);
    };
    targetHiss_ = 0;
    if (vowelNext_) {
        vowelNext_ = false;
        sound_ = Sound::Vowel;
    } else if (wordsLeft_ == 0) {
        // A breath between phrases; the next one starts high again.
        sound_ = Sound::Pause;
        left_ = seconds(0.35f, 0.9f);
        wordsLeft_ = 3 + static_cast<int>(random_.Next() % 7);
        syllablesLeft_ = 0;
        intoPhrase_ = 0;
        targetVoiced_ = 0;
        return;
    } else if (syllablesLeft_ == 0) {
        sound_ = Sound::Pause;
        left_ = seconds(0.04f, 0.16f);
        syllablesLeft_ = 1 + static_cast<int>(random_.Next() % 4);
        --wordsLeft_;
        targetVoiced_ = 0;
        return;
    } else if (random_.Uniform() < 0.4f) {
        // A consonant: a hiss ("s", "f", "sh", "t") before the vowel.
        sound_ = Sound::Hiss;
        vowelNext_ = true;
        --syllablesLeft_;
        left_ = seconds(0.03f, 0.09f);
        targetVoiced_ = 0;
        targetHiss_ = 1;
        hissHz_ = random_.Between(2200, 3800);
        fricative_.Tune(hissHz_, 900, rate_);
        return;
    } else {
        sound_ = Sound::Vowel;
        --syllablesLeft_;
    }
    const float* vowel = kVowels[random_.Next() % std::size(kVowels)];
    const float scale = female_ ? 1.15f : 1.0f;
    for (int i = 0; i < 3; ++i)
        targetFormant_[i] = vowel[i] * scale * random_.Between(0.94f, 1.06f);
    left_ = seconds(0.09f, 0.22f);
    accent_ = random_.Between(-0.06f, 0.12f);
    targetVoiced_ = random_.Between(0.6f, 1.0f);
}

void Voice::Glide()
{
    const float glide = 1.0f - std::exp(-kRetuneSeconds / kGlideSeconds);
    for (int i = 0; i < 3; ++i) {
        formant_[i] += glide * (targetFormant_[i] - formant_[i]);
        tract_[i].Tune(formant_[i], kFormantBandwidthHz[i], rate_);
    }
}

void Voice::Generate(float* out, std::size_t n)
{
    const float loudness = OnePole(kLoudnessSeconds, rate_);
    const auto retune = static_cast<std::uint32_t>(kRetuneSeconds * rate_);
    for (std::size_t i = 0; i < n; ++i) {
        if (left_ == 0)
            NextSound();
        --left_;
        if (untilGlide_ == 0) {
            Glide();
            untilGlide_ = retune;
        }
        --untilGlide_;
        voiced_ += loudness * (targetVoiced_ - voiced_);
        hiss_ += loudness * (targetHiss_ - hiss_);

        // The pitch falls by a fifth over a phrase of a few seconds, lifted on stressed syllables.
        const float intoPhrase = static_cast<float>(intoPhrase_++) / static_cast<float>(rate_);
        const float pitch = pitchHz_ * (1.12f + accent_ - 0.3f * std::min(intoPhrase / 4.0f, 1.0f));
        pulsePhase_ += pitch / rate_;
        float pulse = 0;
        if (pulsePhase_ >= 1) {
            pulsePhase_ -= 1;
            pulse = 1;
        }
        // The glottis: a pulse smoothed by two poles (the spectrum falling 12 dB an octave),
        // then the lips' rise of 6 dB an octave.
        constexpr float pole = 0.94f;
        const float glottis = (1 - pole) * (1 - pole) * pulse + 2 * pole * glottis1_ - pole * pole * glottis2_;
        glottis2_ = glottis1_;
        glottis1_ = glottis;
        const float lips = (glottis - lastGlottis_) * 40.0f;
        lastGlottis_ = glottis;

        float x = lips * voiced_;
        for (Resonator& r : tract_)
            x = r(x);
        x += kHissLevel * hiss_ * fricative_(random_.Symmetric());
        float y = Limit(kLevel * x);
        for (Biquad& f : shape_)
            y = f(y);
        out[i] = std::clamp(y, -1.0f, 1.0f);
    }
}

}  // namespace varnox
