// A virtual sound device of the sound server for other programs: a null sink whose monitor
// they capture, made by this program when it first plays there and removed at its end.
#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "sound/AudioSink.h"

namespace varnox {

struct VirtualDeviceSpec {
    std::string sinkName;     // "varnoxsdr_audio": what the server, pactl and pw-cli call it
    std::string description;  // "VarnoxSDR audio": what a program's device list shows
    int channels = 1;
    int rate = 48000;
};

// Made with the server's module-null-sink (pa_context_load_module: no shell, no pactl), its
// sink marked with the property varnoxsdr.virtual. A sink of that name already there is
// used as it is: one a crashed run of this program left (marked) is taken over and removed
// at the end like one made now; one the listener made by hand (unmarked) is theirs and
// stays. Every call may wait for the server, at most PulseConnection::kTimeout; any thread.
class VirtualDevice {
public:
    static constexpr const char* kMark = "varnoxsdr.virtual";

    VirtualDevice(VirtualDeviceSpec spec, std::string clientName);
    ~VirtualDevice();  // Remove()
    VirtualDevice(const VirtualDevice&) = delete;
    VirtualDevice& operator=(const VirtualDevice&) = delete;

    // Makes the sink unless it is there; false with the reason (in the listener's words)
    // when the server cannot make it (no module-null-sink, modules not allowed, no server).
    bool Ensure(std::string* error);
    // Unloads the sink's module if this program made it or took it over, and only if the
    // sink is still the one it made (a restarted server may give its number to another).
    void Remove();
    const VirtualDeviceSpec& Spec() const { return spec_; }

private:
    const VirtualDeviceSpec spec_;
    const std::string clientName_;
    std::mutex mutex_;
    bool ours_ = false;  // this program made it, or took over one a crashed run left
};

// `sink`, playing into the device's null sink, which it makes (Ensure) before each start.
std::unique_ptr<AudioSink> OnVirtualDevice(std::shared_ptr<VirtualDevice> device, std::unique_ptr<AudioSink> sink);

}  // namespace varnox
