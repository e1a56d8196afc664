// The stations of a simulated band: where each one is on the air, how, how strong, and what it sends.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace varnox {

enum class StationMode { Am, Usb, Lsb, Cw, Ft8 };

// How wide each kind of signal is: broadcast audio to 4.5 kHz on both sides of the
// carrier, a voice on one side band to 3 kHz, a keyed carrier with its soft edges, and
// FT8's eight tones 6.25 Hz apart at 6.25 baud.
inline constexpr double kAmAudioHz = 4500;
inline constexpr double kSsbAudioHz = 3000;
inline constexpr double kKeyingSpreadHz = 100;
inline constexpr int kFt8Tones = 8;
inline constexpr double kFt8ToneSpacingHz = 6.25;
inline constexpr int kFt8Symbols = 79;

struct Station {
    double hz = 0;           // RF: the carrier (AM, CW), the suppressed carrier (SSB), the dial (FT8)
    StationMode mode = StationMode::Am;
    double dbfs = -40;       // carrier (AM, CW), peak envelope (SSB), each tone's level (FT8)
    int wordsPerMinute = 0;  // CW
    int audioHz = 0;         // FT8: the lowest tone's offset above the dial
    std::array<std::uint8_t, kFt8Symbols> tones{};  // FT8: the channel symbols, 0 to 7
    std::string text;        // CW: what is keyed; FT8: the message; AM, SSB: a description

    // Where the signal lies around hz, in Hz: what a receiver must pass to hear all of it.
    double LowestHz() const;
    double HighestHz() const;
};

struct SimulatedBand {
    std::vector<Station> stations;
};

// The list in the layout of simulate/band.txt: one station a line, blank lines and lines
// starting with '#' skipped. Nothing, with "line N: why" in *error, for a line that does
// not fit.
std::optional<SimulatedBand> ParseBand(std::string_view text, std::string* error);

// The band the program ships (simulate/band.txt, compiled in).
const SimulatedBand& BuiltInBand();
std::string_view BuiltInBandText();

}  // namespace varnox
