// Until the sound capture is part of the build: a stream that says so.
#include "soapy/Discovery.h"

namespace varnox {

IqSourceOpener SoundOpener(const DeviceArgs&)
{
    return [](int, bool, std::string* error) -> std::unique_ptr<IqSource> {
        *error = "this build has no sound capture";
        return nullptr;
    };
}

}  // namespace varnox
