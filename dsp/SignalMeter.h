// The signal meter: the channel's power after the channel filter, averaged over 0.1 s, in dBFS, dBm and S-units.
#pragma once

#include <atomic>
#include <cstddef>
#include <span>

#include "dsp/Block.h"

namespace varnox::dsp {

// A pass-through on the channel (the dial at 0 Hz, after the channel filter, before the
// AGC): what it reads is only what the filter lets through, so a station's mirror image,
// or a neighbour, outside the passband reads as low as the filter and the mirror's
// rejection leave it. In and out may be the same memory (then nothing is copied).
//
// dBFS as the chain's meter has always read it: a complex tone of amplitude 1 (I and Q at
// full scale) is 0 dBFS, silence the floor (kFloorDbfs). The mean power is averaged with
// a time constant of 0.1 s, whatever the length of the runs it is handed. dBm is dBFS plus
// the listener's calibration (ListenSettings::meter); S-units and hamlib's STRENGTH and
// RAWSTR come from demod/SignalStrength.h.
class SignalMeter : public IqBlock {
public:
    explicit SignalMeter(int channelRate = 48000);

    void Configure(const ListenSettings& settings) override;  // reads meter.calibrationDb
    std::size_t Process(std::span<const Complex> in, std::span<Complex> out) override;

    // Readings, safe from any thread.
    float Dbfs() const { return dbfs_.load(std::memory_order_relaxed); }
    float Dbm() const { return Dbfs() + calibrationDb_.load(std::memory_order_relaxed); }
    int Strength() const;  // hamlib's STRENGTH: whole dB over S9
    int RawStr() const;    // hamlib's RAWSTR: 0 .. 255, uncalibrated

private:
    const int rate_;
    double power_ = 0;
    std::atomic<float> dbfs_;
    std::atomic<float> calibrationDb_;
};

}  // namespace varnox::dsp
