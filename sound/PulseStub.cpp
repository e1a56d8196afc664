// Until the sound server's capture is built: every call says so.
#include "sound/IqSource.h"

namespace varnox {
namespace {
class UnavailableSource final : public IqSource {
public:
    bool Start(std::string* error) override
    {
        // The caller may pass null when it does not want the reason.
        if (error) *error = LastError();
        return false;
    }
    void Stop() override {}
    // Returns -1, not 0: in a read, 0 frames would mean that more may come.
    long Read(std::complex<float>*, std::size_t, std::chrono::microseconds) override { return -1; }
    std::uint64_t LostFrames() const override { return 0; }
    int SampleRate() const override { return 0; }
    std::string LastError() const override { return "capture from the sound server is not built yet"; }
};
}  // namespace

std::vector<SoundDevice> ListCaptureSources(std::string* error)
{
    // An empty list alone could mean that there are no devices; the text tells the two apart.
    if (error) *error = "capture from the sound server is not built yet";
    return {};
}
std::vector<SoundDevice> ListOutputs(std::string* error) { return ListCaptureSources(error); }
std::unique_ptr<IqSource> OpenPulseIqSource(const std::string&, int, bool, const std::string&)
{
    // A source object, not null, so callers learn the reason through Start or LastError.
    return std::make_unique<UnavailableSource>();
}
}  // namespace varnox
