#include "dsp/Blocks.h"

#include <liquid/liquid.h>

#include <algorithm>
#include <cmath>

#include "dsp/PhaseStep.h"

namespace varnox::dsp {
namespace {
// liquid's complex type and std::complex<float> share their layout (both are float[2]).
liquid_float_complex* L(Complex* p) { return reinterpret_cast<liquid_float_complex*>(p); }
liquid_float_complex* L(const Complex* p) { return const_cast<liquid_float_complex*>(reinterpret_cast<const liquid_float_complex*>(p)); }
}  // namespace

void SwapIq(std::span<Complex> samples)
{
    for (auto& s : samples) s = {s.imag(), s.real()};
}

// The corner of the DC blocker: alpha 1e-3 at 48 kHz is about 8 Hz, low enough to leave
// a carrier a few tens of Hz off the oscillator alone.
void DcBlocker::process(std::span<const Complex> in, std::span<Complex> out)
{
    constexpr float kPole = 1.0f - 1e-3f;
    Complex lastIn = lastIn_;
    Complex lastOut = lastOut_;
    for (std::size_t i = 0; i < in.size(); ++i) {
        const Complex x = in[i];  // in and out may be the same samples
        lastOut = x - lastIn + kPole * lastOut;
        lastIn = x;
        out[i] = lastOut;
    }
    lastIn_ = lastIn;
    lastOut_ = lastOut;
}

FrequencyShifter::FrequencyShifter(int sampleRate) : sampleRate_(sampleRate) {}

void FrequencyShifter::SetShiftHz(double hz)
{
    hz_ = hz;
    step_ = std::polar(1.0, -PhaseStepExact(hz, sampleRate_));
}

void FrequencyShifter::process(std::span<const Complex> in, std::span<Complex> out)
{
    if (hz_ == 0) {
        if (out.data() != in.data()) std::copy(in.begin(), in.end(), out.begin());
        return;
    }
    // Written out: std::complex's operator* checks for infinities and NaNs on every call.
    double re = phasor_.real(), im = phasor_.imag();
    const double stepRe = step_.real(), stepIm = step_.imag();
    for (std::size_t i = 0; i < in.size(); ++i) {
        const float a = in[i].real(), b = in[i].imag();
        const auto c = static_cast<float>(re), d = static_cast<float>(im);
        out[i] = {a * c - b * d, a * d + b * c};
        const double nextRe = re * stepRe - im * stepIm;
        im = re * stepIm + im * stepRe;
        re = nextRe;
    }
    // Rounding would let the phasor's length creep away from 1 over millions of samples.
    const double length = std::sqrt(re * re + im * im);
    phasor_ = {re / length, im / length};
}

// 70 dB keeps a strong station outside the channel rate's band from folding onto a weak one.
Resampler::Resampler(int inputRate, int outputRate) : ratio_(double(outputRate) / inputRate)
{
    if (inputRate != outputRate) resampler_ = msresamp_crcf_create(static_cast<float>(ratio_), 70.0f);
}
Resampler::~Resampler()
{
    if (resampler_) msresamp_crcf_destroy(resampler_);
}

std::size_t Resampler::MaxOutput(std::size_t n) const { return static_cast<std::size_t>(std::ceil(1 + 2 * ratio_ * n)); }

float Resampler::DelaySamples() const { return resampler_ ? msresamp_crcf_get_delay(resampler_) : 0.0f; }

std::size_t Resampler::process(std::span<const Complex> in, std::span<Complex> out)
{
    if (!resampler_) {
        std::copy(in.begin(), in.end(), out.begin());
        return in.size();
    }
    unsigned written = 0;
    msresamp_crcf_execute(resampler_, L(in.data()), static_cast<unsigned>(in.size()), L(out.data()), &written);
    return written;
}

Agc::Agc() : agc_(agc_crcf_create())
{
    agc_crcf_set_bandwidth(agc_, 1e-4f);
    // Starts quiet rather than loud: a strong station at start is not a bang in the ear.
    agc_crcf_set_gain(agc_, 1.0f);
}
Agc::~Agc() { agc_crcf_destroy(agc_); }

void Agc::SetEnabled(bool on) { enabled_ = on; }
void Agc::SetManualGainDb(float db) { manualGain_ = std::pow(10.0f, db / 20.0f); }

void Agc::process(std::span<const Complex> in, std::span<Complex> out)
{
    if (enabled_) {
        agc_crcf_execute_block(agc_, L(in.data()), static_cast<unsigned>(in.size()), L(out.data()));
        return;
    }
    std::transform(in.begin(), in.end(), out.begin(), [g = manualGain_](Complex s) { return s * g; });
}

float PowerDbfs(std::span<const Complex> samples)
{
    if (samples.empty()) return kFloorDbfs;
    double sum = 0;
    for (const auto& s : samples) sum += std::norm(s);
    const double mean = sum / samples.size();
    return mean > 0 ? std::max(kFloorDbfs, static_cast<float>(10 * std::log10(mean))) : kFloorDbfs;
}

}  // namespace varnox::dsp
