// The demodulator of the mode and passband in force: made on the setting side (making one
// allocates), taken over by the audio thread without waiting.
#pragma once

#include <atomic>
#include <memory>

#include "demod/Mode.h"
#include "dsp/Demodulator.h"
#include "dsp/SpscRing.h"

namespace varnox::dsp {

class ModeSwitch {
public:
    ModeSwitch(Mode mode, int passbandHz, int channelRate);
    ~ModeSwitch();
    ModeSwitch(const ModeSwitch&) = delete;
    ModeSwitch& operator=(const ModeSwitch&) = delete;

    // Setting side, one thread at a time: a demodulator for a mode or passband not in force.
    void Set(Mode mode, int passbandHz);
    // Setting side: frees the demodulators the audio side let go of.
    void Reclaim();

    // Audio side, at the start of a run: takes the newest waiting demodulator, and gives
    // the old one back for freeing, unless the way back is full (then at a later run).
    void Take();
    Demodulator& Current() { return *current_; }

private:
    const int channelRate_;
    Mode mode_;
    int passbandHz_;
    std::unique_ptr<Demodulator> current_;
    std::atomic<Demodulator*> incoming_{nullptr};
    SpscRing<Demodulator*> retired_{16};
};

}  // namespace varnox::dsp
