#include "soapy/Discovery.h"

namespace varnox {

IqSourceOpener SoundOpener(const DeviceArgs& args)
{
    // The device swaps I and Q itself, so the setting can change while the stream runs.
    if (!args.iqFile.empty())
        return [path = args.iqFile](int, bool swapIq, std::string* error) {
            return OpenWavIqSource(path, swapIq, true, error);
        };
    return [source = args.audio](int rate, bool swapIq, std::string*) {
        return OpenPulseIqSource(source, rate, swapIq, "VarnoxSDR receiver");
    };
}

}  // namespace varnox
