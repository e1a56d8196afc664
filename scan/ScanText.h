// What a scan says to the listener: a stop, and why a scan ended, in words a screen reader speaks.
#pragma once

#include <string>
#include <string_view>

#include "scan/Scanner.h"

namespace varnox {

// "Stopped on 6075 kHz, Kappa Relay Eins, S9+10"; without a name, "Stopped on 6065 kHz, S7".
// The frequency as the front end writes it (its own decimal separator).
std::string StoppedText(std::string_view khzText, std::string_view name, float dbm);

// "Scan stopped", "Scan stopped by remote control", and what to do where a scan cannot run.
std::string EndText(ScanEnd why);

}  // namespace varnox
