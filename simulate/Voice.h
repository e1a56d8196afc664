// Something like speech for the simulated stations to send, made the way a voice is made.
#pragma once

#include <cstddef>
#include <cstdint>

#include "simulate/Biquad.h"
#include "simulate/Random.h"

namespace varnox {

// A buzz of glottal pulses, or a hiss for the consonants, through the resonances of a
// vocal tract whose shape glides from vowel to vowel, in syllables, words and phrases
// with pauses between them, the pitch falling over each phrase. No words, but the rhythm,
// the pitch and the spectrum of talk, which is what a listener tunes by. Each seed is
// another speaker (a lower or higher voice, a faster or slower one).
class Voice {
public:
    enum class Audio {
        Broadcast,      // 80 Hz to 4.3 kHz, as a broadcast transmitter's audio
        Communication,  // 300 Hz to 2.8 kHz, as an amateur's or a utility's speech filter
    };
    Voice(int sampleRate, std::uint64_t seed, Audio audio);

    // The next n samples: about -15 dBFS RMS while talking, never beyond ±1.
    void Generate(float* out, std::size_t n);

private:
    enum class Sound { Pause, Hiss, Vowel };
    void NextSound();
    void Glide();

    const int rate_;
    Random random_;
    const bool female_;
    const float pitchHz_;
    const float pace_;  // a fast or slow talker: every duration is scaled by it

    // What is being said: the sound under way, how long it still lasts, where it goes.
    Sound sound_ = Sound::Pause;
    std::uint32_t left_ = 0;
    int wordsLeft_ = 0;      // in this phrase
    int syllablesLeft_ = 0;  // in this word
    bool vowelNext_ = false; // a hiss opened the syllable; its vowel follows
    float phraseStart_ = 0;  // seconds into the phrase, for the pitch's fall
    std::uint32_t intoPhrase_ = 0;
    float accent_ = 0;

    // The targets each sound sets and the tract's present shape gliding towards them.
    float targetFormant_[3] = {500, 1500, 2500};
    float formant_[3] = {500, 1500, 2500};
    float targetVoiced_ = 0, voiced_ = 0;
    float targetHiss_ = 0, hiss_ = 0;
    float hissHz_ = 3000;
    std::uint32_t untilGlide_ = 0;

    double pulsePhase_ = 0;
    float glottis1_ = 0, glottis2_ = 0, lastGlottis_ = 0;
    Resonator tract_[3];
    Resonator fricative_;
    Biquad shape_[6];  // the transmitter's audio filter
};

}  // namespace varnox
