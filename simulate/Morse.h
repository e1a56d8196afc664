// A text keyed in Morse: the key's envelope sample by sample, with soft edges so that the carrier does not click.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace varnox {

// Letters (either case), digits, blanks and / ? . , = have a code.
bool IsMorse(std::string_view text);

// The text sent over and over at a speed in words a minute (PARIS timing: a dot is
// 1.2 / wpm seconds), with a word's gap between the letters' gaps and a pause of two
// seconds after each round. The envelope rises and falls over 5 ms on a raised cosine,
// as a keyer shapes it, which keeps the clicks within about 100 Hz of the carrier.
class MorseKey {
public:
    MorseKey(std::string_view text, int wordsPerMinute, int sampleRate);
    // The envelope, 0 to 1, at sample n counted from any fixed start.
    void Envelope(std::uint64_t firstSample, float* out, std::size_t count) const;

private:
    std::vector<bool> units_;  // key down or up, one entry a dot's length
    std::uint64_t unitSamples_;
    std::uint64_t roundSamples_;
    std::vector<float> edge_;  // the rising edge; the falling one is it read backwards
};

}  // namespace varnox
