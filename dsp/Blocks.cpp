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
    // y[n] = d[n] + p y[n-1] with d[n] = x[n] - x[n-1]. Sample by sample, each output waits
    // for the one before it (a multiplication and an addition); four at a time from the
    // output before them, y[n+k] = d[n+k] + p d[n+k-1] + ... + p^(k+1) y[n-1], only every
    // fourth waits, and the rest is independent work the processor does meanwhile.
    constexpr float p = 1.0f - 1e-3f;
    constexpr float p2 = p * p, p3 = p2 * p, p4 = p3 * p;
    const float* x = reinterpret_cast<const float*>(in.data());
    float* y = reinterpret_cast<float*>(out.data());
    float inRe = lastIn_.real(), inIm = lastIn_.imag();
    float re = lastOut_.real(), im = lastOut_.imag();
    const std::size_t n = in.size();
    std::size_t i = 0;
    for (; i + 4 <= n; i += 4) {
        const float* xi = x + 2 * i;  // in and out may be the same samples: all read first
        const float d0r = xi[0] - inRe, d0i = xi[1] - inIm;
        const float d1r = xi[2] - xi[0], d1i = xi[3] - xi[1];
        const float d2r = xi[4] - xi[2], d2i = xi[5] - xi[3];
        const float d3r = xi[6] - xi[4], d3i = xi[7] - xi[5];
        inRe = xi[6];
        inIm = xi[7];
        float* yi = y + 2 * i;
        yi[0] = d0r + p * re;
        yi[1] = d0i + p * im;
        yi[2] = (d1r + p * d0r) + p2 * re;
        yi[3] = (d1i + p * d0i) + p2 * im;
        yi[4] = (d2r + p * d1r + p2 * d0r) + p3 * re;
        yi[5] = (d2i + p * d1i + p2 * d0i) + p3 * im;
        re = (d3r + p * d2r + p2 * d1r + p3 * d0r) + p4 * re;
        im = (d3i + p * d2i + p2 * d1i + p3 * d0i) + p4 * im;
        yi[6] = re;
        yi[7] = im;
    }
    for (; i < n; ++i) {
        const float xr = x[2 * i], xim = x[2 * i + 1];
        re = xr - inRe + p * re;
        im = xim - inIm + p * im;
        inRe = xr;
        inIm = xim;
        y[2 * i] = re;
        y[2 * i + 1] = im;
    }
    lastIn_ = {inRe, inIm};
    lastOut_ = {re, im};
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
