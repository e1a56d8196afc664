#include "scan/ScanText.h"

#include "demod/SignalStrength.h"

namespace varnox {

std::string StoppedText(std::string_view khzText, std::string_view name, float dbm)
{
    std::string text = "Stopped on ";
    text += khzText;
    text += " kHz";
    if (!name.empty()) {
        text += ", ";
        text += name;
    }
    return text + ", " + SUnits(dbm);
}

std::string EndText(ScanEnd why)
{
    switch (why) {
    case ScanEnd::ByUser: return "Scan stopped";
    case ScanEnd::NotListening:
        return "Scanning needs listening: it stops where the squelch opens. Listen first (Ctrl+L in the main window)";
    case ScanEnd::NoSquelch:
        return "Scanning stops where the squelch opens: set the squelch above 0 in the Listen window first";
    case ScanEnd::NothingToScan: return "Nothing to scan";
    case ScanEnd::RemoteSet: return "Scan stopped by remote control";
    case ScanEnd::TunedElsewhere: return "Scan stopped: tuned by another control";
    case ScanEnd::AdapterFailed: return "Scan stopped: the receiver could not be tuned";
    case ScanEnd::OutsidePassband:
        return "Scan stopped: the next frequency is outside the passband the receivers in the Listen window share. "
               "Remove receivers 2 to 4 there to scan";
    }
    return "Scan stopped";
}

}  // namespace varnox
