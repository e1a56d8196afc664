// The arguments a program passes to make the device, checked once.
#pragma once

#include <optional>
#include <string>

#include <SoapySDR/Types.hpp>

namespace varnox {

struct DeviceArgs {
    std::optional<std::string> serial;  // none: the first adapter
    std::string audio;                  // capture source of the sound server; "" = its default
    int rate = 48000;
    bool swapIq = false;
    std::string iqFile;                 // a stereo I/Q WAV played in real time instead of the sound server
    bool simulateBand = false;          // simulate=band: the simulated band where the receiver is tuned
};

// The sample rates the sound capture runs at.
inline constexpr int SampleRates[] = {48000, 96000, 192000};

bool IsSampleRate(double rate);
// "true"/"false", "1"/"0", "yes"/"no"; nullopt for anything else.
std::optional<bool> ParseFlag(const std::string& text);

// nullopt, with the reason in *error, for a rate that is not one of SampleRates, a
// swap_iq that is not a flag, or a simulate= that is not "band" or comes with iq_file=.
std::optional<DeviceArgs> ParseDeviceArgs(const SoapySDR::Kwargs& args, std::string* error);

}  // namespace varnox
