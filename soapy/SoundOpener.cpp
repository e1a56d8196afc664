#include "soapy/Discovery.h"

#include "simulate/SimulatedBand.h"

namespace varnox {

IqSourceOpener SoundOpener(const DeviceArgs& args)
{
    // The device swaps I and Q itself, so the setting can change while the stream runs.
    if (args.simulateBand)
        return [](int rate, bool, std::shared_ptr<const LocalOscillatorFeed> lo, std::string*) {
            return OpenSimulatedBand(BuiltInBand(), rate, std::move(lo));
        };
    if (!args.iqFile.empty())
        return [path = args.iqFile](int, bool swapIq, std::shared_ptr<const LocalOscillatorFeed>, std::string* error) {
            return OpenWavIqSource(path, swapIq, true, error);
        };
    return [source = args.audio](int rate, bool swapIq, std::shared_ptr<const LocalOscillatorFeed>, std::string*) {
        return OpenPulseIqSource(source, rate, swapIq, "VarnoxSDR receiver");
    };
}

}  // namespace varnox
