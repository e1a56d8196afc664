#include "simulate/Morse.h"

#include <cctype>
#include <cmath>
#include <numbers>
#include <string>

namespace varnox {

namespace {

// The codes, dots and dashes, by character.
const char* Code(char c)
{
    static const char* const letters[] = {".-",   "-...", "-.-.", "-..",  ".",   "..-.", "--.",  "....", "..",
                                          ".---", "-.-",  ".-..", "--",   "-.",  "---",  ".--.", "--.-", ".-.",
                                          "...",  "-",    "..-",  "...-", ".--", "-..-", "-.--", "--.."};
    static const char* const digits[] = {"-----", ".----", "..---", "...--", "....-",
                                         ".....", "-....", "--...", "---..", "----."};
    const char upper = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (upper >= 'A' && upper <= 'Z') return letters[upper - 'A'];
    if (c >= '0' && c <= '9') return digits[c - '0'];
    switch (c) {
    case '/': return "-..-.";
    case '?': return "..--..";
    case '.': return ".-.-.-";
    case ',': return "--..--";
    case '=': return "-...-";
    }
    return nullptr;
}

constexpr double kEdgeSeconds = 0.005;
constexpr double kPauseSeconds = 2.0;

}  // namespace

bool IsMorse(std::string_view text)
{
    bool any = false;
    for (char c : text) {
        if (c == ' ')
            continue;
        if (Code(c) == nullptr)
            return false;
        any = true;
    }
    return any;
}

MorseKey::MorseKey(std::string_view text, int wordsPerMinute, int sampleRate)
    : unitSamples_(static_cast<std::uint64_t>(std::lround(1.2 / wordsPerMinute * sampleRate)))
{
    // A dot, a gap of a dot after each element, three after a letter, seven after a word.
    for (char c : text) {
        if (c == ' ') {
            units_.insert(units_.end(), 4, false);  // the letter's three are there already
            continue;
        }
        for (const char* e = Code(c); e != nullptr && *e; ++e) {
            units_.insert(units_.end(), *e == '-' ? 3 : 1, true);
            units_.push_back(false);
        }
        units_.insert(units_.end(), 2, false);
    }
    const auto pauseUnits = static_cast<std::size_t>(kPauseSeconds * sampleRate / unitSamples_);
    units_.insert(units_.end(), pauseUnits, false);
    roundSamples_ = units_.size() * unitSamples_;
    const auto edgeSamples = static_cast<std::size_t>(kEdgeSeconds * sampleRate);
    edge_.resize(edgeSamples);
    for (std::size_t i = 0; i < edgeSamples; ++i)
        edge_[i] = static_cast<float>(0.5 - 0.5 * std::cos(std::numbers::pi * (i + 0.5) / edgeSamples));
}

void MorseKey::Envelope(std::uint64_t firstSample, float* out, std::size_t count) const
{
    // A dot lasts longer than an edge at every speed taken (50 wpm: 24 ms), so each
    // sample sees at most the edge of its own unit: rising where the key went down at the
    // unit's start, falling where it went up.
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint64_t n = (firstSample + i) % roundSamples_;
        const std::size_t unit = static_cast<std::size_t>(n / unitSamples_);
        const std::size_t into = static_cast<std::size_t>(n % unitSamples_);
        const bool down = units_[unit];
        const bool before = units_[unit == 0 ? units_.size() - 1 : unit - 1];
        float level = down ? 1.0f : 0.0f;
        if (into < edge_.size() && down != before)
            level = down ? edge_[into] : edge_[edge_.size() - 1 - into];
        out[i] = level;
    }
}

}  // namespace varnox
