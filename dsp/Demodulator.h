// One mode's channel filter and detector at the channel rate: complex baseband in, audio out.
#pragma once

#include <complex>
#include <memory>
#include <span>
#include <vector>

#include "dsp/Blocks.h"
#include "dsp/SosCascade.h"
#include "demod/Mode.h"

struct iirfilt_crcf_s;
struct ampmodem_s;

namespace varnox::dsp {

// Made off the audio thread whenever the mode or the passband changes (making one
// allocates), then handed to the audio thread, where filter() and demodulate() do not.
// The dial sits at 0 Hz of its input.
class Demodulator {
public:
    Demodulator(Mode mode, int passbandHz, int channelRate);
    ~Demodulator();
    Demodulator(const Demodulator&) = delete;
    Demodulator& operator=(const Demodulator&) = delete;

    Mode GetMode() const { return mode_; }
    int PassbandHz() const { return passbandHz_; }

    // Keeps the passband alone (PassbandEdges), in and out may be the same array.
    void filter(std::span<const std::complex<float>> in, std::span<std::complex<float>> out);
    // The filtered channel to audio: AM by its envelope, SSB by its sideband, CW by a
    // beat oscillator 700 Hz away.
    void demodulate(std::span<const std::complex<float>> in, std::span<float> audio);

    // Group delay of filter() at the passband's centre, in samples.
    float FilterDelay() const;

private:
    Mode mode_;
    int passbandHz_;
    std::unique_ptr<SosCascade> sections_;  // the channel's low-pass, as run
    ::iirfilt_crcf_s* filter_ = nullptr;    // the same design, for its group delay
    FrequencyShifter toCentre_;    // the passband's centre to 0 Hz, for the low-pass
    FrequencyShifter fromCentre_;  // and back
    ::ampmodem_s* detector_ = nullptr;
    FrequencyShifter bfo_;         // CW: the carrier up (or down) to the tone
    static constexpr std::size_t kScratch = 256;
    std::complex<float> scratch_[kScratch];
};

}  // namespace varnox::dsp
