#include "tuning/BandPlan.h"

#include <charconv>

namespace varnox {

std::string FormatReadout(double kHz, const std::string& decimalSeparator)
{
    // General format with 15 significant digits drops trailing zeros; every readout lies
    // between 110 and 50000 kHz, far from where it would switch to an exponent.
    // to_chars ignores the C locale, so the separator below is the only one.
    char digits[64];
    const auto end = std::to_chars(digits, digits + sizeof digits, kHz, std::chars_format::general, 15).ptr;
    std::string text(digits, end);
    if (const auto point = text.find('.'); point != std::string::npos)
        text.replace(point, 1, decimalSeparator.empty() ? std::string(".") : decimalSeparator);
    return text + " kHz";
}

}  // namespace varnox
