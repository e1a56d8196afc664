// Small blocks of the listening path, one job each: DC removal, I/Q swap, frequency shift, resampling, AGC.
#pragma once

#include <complex>
#include <cstddef>
#include <span>

// liquid-dsp's objects, named here so that its header stays in the .cpp files.
struct msresamp_crcf_s;
struct agc_crcf_s;

namespace varnox::dsp {

using Complex = std::complex<float>;

// The blocks own liquid-dsp objects made when the block is made; process() never
// allocates, so each may run on the audio thread. In and out may be the same array
// unless a block says otherwise.

// Left and right exchanged: some front ends and cables bring Q on the left, which
// mirrors the band (upper sideband becomes lower).
void SwapIq(std::span<Complex> samples);

// Takes out the sound card's DC offset, which would otherwise sit as a carrier at the
// local oscillator. A one-pole high-pass with its corner at a few Hz:
// y[n] = x[n] - x[n-1] + (1 - alpha) y[n-1], the design of liquid-dsp's DC blocker, run
// here in a plain loop because it sees every sample of the I/Q (liquid's general filter
// took some 0.2 % of a core at 192 kHz for these two multiplications a sample).
class DcBlocker {
public:
    void process(std::span<const Complex> in, std::span<Complex> out);

private:
    Complex lastIn_{};
    Complex lastOut_{};
};

// Moves the signal at +hz (relative to the centre) to 0 Hz: the dial's offset becomes
// baseband. The frequency changes between blocks without a phase jump.
//
// Not liquid-dsp's nco_crcf: in liquid-dsp 1.5.0 its oscillator (both kinds) puts spurs
// 60 dB below the signal for most shifts (a -10 dBFS station then paints -70 dBFS
// carriers across the band); the benchmarks ShiftLiquidNco and ShiftPhasor measure both.
// This one turns a phasor held in double precision, renormalised every block: no table,
// so no spurs (-96 dBc, the measurement's floor), and three times as fast.
class FrequencyShifter {
public:
    explicit FrequencyShifter(int sampleRate);
    void SetShiftHz(double hz);  // the signal at +hz lands at 0; any fraction of a Hz
    double ShiftHz() const { return hz_; }
    void process(std::span<const Complex> in, std::span<Complex> out);

private:
    int sampleRate_;
    double hz_ = 0;
    std::complex<double> phasor_{1.0, 0.0};
    std::complex<double> step_{1.0, 0.0};
};

// From the input rate to the channel rate, with an anti-alias filter; passes straight
// through when the rates are equal. Out may not be in.
class Resampler {
public:
    Resampler(int inputRate, int outputRate);
    ~Resampler();
    Resampler(const Resampler&) = delete;
    Resampler& operator=(const Resampler&) = delete;
    // Room the output needs for n input samples.
    std::size_t MaxOutput(std::size_t n) const;
    // Returns the number of samples written to out.
    std::size_t process(std::span<const Complex> in, std::span<Complex> out);
    float DelaySamples() const;  // at the output rate

private:
    ::msresamp_crcf_s* resampler_ = nullptr;
    double ratio_;
};

// Holds the channel at a steady level whatever the station's strength; off, a fixed gain.
// The attack and decay suit speech: settles in about a tenth of a second at 48 kHz.
class Agc {
public:
    Agc();
    ~Agc();
    Agc(const Agc&) = delete;
    Agc& operator=(const Agc&) = delete;
    void SetEnabled(bool on);
    void SetManualGainDb(float db);
    void process(std::span<const Complex> in, std::span<Complex> out);

private:
    ::agc_crcf_s* agc_;
    bool enabled_ = true;
    float manualGain_ = 1.0f;
};

// The mean power of a block in dB relative to full scale: a complex tone with I and Q
// at full scale (amplitude 1) reads 0 dBFS. Silence reads the floor, not minus infinity.
float PowerDbfs(std::span<const Complex> samples);
constexpr float kFloorDbfs = -150.0f;

}  // namespace varnox::dsp
