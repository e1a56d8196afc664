/*
 * Scales tuning counts to the readout and converts Hz to and from text, holding no state.
 * ReadoutHz builds on ReadoutKhz: count 1212 at factor 20 gives 6060 kHz, and offset 15 makes it
 * 6075000 Hz.
 */
#include "tuning/Frequency.h"

#include <charconv>
#include <cmath>

namespace varnox {

double ReadoutKhz(int count, double bandFactor)
{
    return count * bandFactor / 4;
}

double ReadoutHz(int count, double bandFactor, int offsetKhz)
{
    return (ReadoutKhz(count, bandFactor) + offsetKhz) * 1000;
}

std::optional<double> ParseHz(std::string_view text)
{
    const auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
    std::size_t i = 0;
    while (i < text.size() && isDigit(text[i]))
        ++i;
    if (i == 0)
        return std::nullopt;
    if (i < text.size() && text[i] == '.') {
        const std::size_t point = i++;
        while (i < text.size() && isDigit(text[i]))
            ++i;
        // A point needs digits on both sides: "7." fails here, ".5" already failed above.
        if (i == point + 1)
            return std::nullopt;
    }
    if (i != text.size())
        return std::nullopt;
    double value = 0;
    const char* last = text.data() + text.size();
    const auto [end, error] = std::from_chars(text.data(), last, value, std::chars_format::fixed);
    // A digit string too large for a double passes the scan and is refused here.
    if (error != std::errc() || end != last || !std::isfinite(value))
        return std::nullopt;
    return value;
}

std::string FormatHz(double hz)
{
    return std::isfinite(hz) ? std::to_string(std::llround(hz)) : std::string("0");
}

}  // namespace varnox
