// The filtered channel to audio by the mode in force: AM by its envelope, SSB by its
// sideband, CW by a beat oscillator, SAM, SAL and SAH by a detector locked on the carrier.
#pragma once

#include "dsp/Block.h"
#include "dsp/ModeSwitch.h"
#include "dsp/SyncAmDetector.h"

namespace varnox::dsp {

class Detector final : public DetectorBlock {
public:
    Detector(ModeSwitch& mode, int channelRate) : mode_(mode), synchronous_(channelRate) {}
    void Configure(const ListenSettings& settings) override { synchronous_.Configure(settings); }
    std::size_t Process(std::span<const Complex> in, std::span<float> out) override
    {
        // By the demodulator in force, whose filter the channel came through.
        Demodulator& demodulator = mode_.Current();
        if (IsSynchronous(demodulator.GetMode()))
            return synchronous_.Process(in, out);
        demodulator.demodulate(in, out);
        return in.size();
    }
    // Any thread: whether the synchronous detector holds a carrier.
    bool Locked() const { return synchronous_.Locked(); }

private:
    ModeSwitch& mode_;
    SyncAmDetector synchronous_;
};

}  // namespace varnox::dsp
