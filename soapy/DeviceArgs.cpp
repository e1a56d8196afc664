/*
 * Turns the string pairs a program passes into typed settings, stopping at the first bad value
 * with a message that quotes it. An absent key keeps the struct's default, and an unknown key is
 * passed over without complaint. The keys are read in a fixed order because the simulate check
 * looks at the iq_file path already parsed.
 */
#include "soapy/DeviceArgs.h"

#include <charconv>

namespace varnox {

bool IsSampleRate(double rate)
{
    // The comparison is exact: 48000.0 matches, while 48000.5 and NaN match nothing.
    for (int r : SampleRates)
        if (rate == r)
            return true;
    return false;
}

std::optional<bool> ParseFlag(const std::string& text)
{
    // Case counts: "True" is no flag and ends as nullopt.
    if (text == "true" || text == "1" || text == "yes")
        return true;
    if (text == "false" || text == "0" || text == "no")
        return false;
    return std::nullopt;
}

std::optional<DeviceArgs> ParseDeviceArgs(const SoapySDR::Kwargs& args, std::string* error)
{
    DeviceArgs parsed;
    if (auto it = args.find("serial"); it != args.end() && !it->second.empty())
        parsed.serial = it->second;
    // "default" is what earlier versions handed out from find, and programs keep it in
    // their saved device strings: the sound server's default source, not one of that name.
    if (auto it = args.find("audio"); it != args.end() && it->second != "default")
        parsed.audio = it->second;
    if (auto it = args.find("iq_file"); it != args.end())
        parsed.iqFile = it->second;
    if (auto it = args.find("rate"); it != args.end()) {
        const std::string& text = it->second;
        // Programs write rates as they hold them: "192000" or "192000.0".
        double rate = 0;
        // Parsing must consume the whole text: "192000.0" passes, but "48000Hz" stops at the H and
        // is refused, as is an empty value. from_chars ignores the locale, so the decimal point is
        // a dot everywhere.
        const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), rate);
        if (ec != std::errc() || end != text.data() + text.size() || !IsSampleRate(rate)) {
            *error = "rate=" + text + ": the sound capture runs at 48000, 96000 or 192000";
            return std::nullopt;
        }
        parsed.rate = static_cast<int>(rate);
    }
    if (auto it = args.find("simulate"); it != args.end()) {
        if (it->second != "band") {
            *error = "simulate=" + it->second + ": simulate=band, the simulated band";
            return std::nullopt;
        }
        // Only a non-empty path conflicts; a blank iq_file= counts as not given.
        if (!parsed.iqFile.empty()) {
            *error = "simulate=band and iq_file= both give the stream its I/Q: choose one";
            return std::nullopt;
        }
        parsed.simulateBand = true;
    }
    if (auto it = args.find("swap_iq"); it != args.end()) {
        const std::optional<bool> swap = ParseFlag(it->second);
        if (!swap) {
            *error = "swap_iq=" + it->second + ": true or false";
            return std::nullopt;
        }
        parsed.swapIq = *swap;
    }
    return parsed;
}

}  // namespace varnox
