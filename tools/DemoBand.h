// A synthetic band of I/Q for trying listening without a receiver: a few AM stations, an SSB voice, a CW call.
#pragma once

#include <complex>
#include <string>
#include <vector>

namespace varnox::demo {

struct DemoSignal {
    int offsetHz;      // from the centre (the local oscillator)
    const char* mode;  // what to listen with
    float dbfs;        // carrier (AM, CW) or peak envelope (SSB) level
    const char* what;
};

// The signals, strongest first; scripts/make-demo-iq.sh repeats them in its header.
const std::vector<DemoSignal>& DemoSignals();

// `seconds` of the band at `rate` (48000, 96000 or 192000), with a noise floor.
std::vector<std::complex<float>> MakeDemoBand(int rate, int seconds);

}  // namespace varnox::demo
