// Second-order filter sections for shaping the simulated signals: low-pass, high-pass and a formant's resonance.
#pragma once

#include <cmath>
#include <numbers>

namespace varnox {

// Direct form I on one float at a time; the designs are the usual bilinear ones.
class Biquad {
public:
    static Biquad LowPass(double hz, double q, int sampleRate) { return Design(hz, q, sampleRate, false); }
    static Biquad HighPass(double hz, double q, int sampleRate) { return Design(hz, q, sampleRate, true); }

    float operator()(float x)
    {
        const float y = b0_ * x + b1_ * x1_ + b2_ * x2_ - a1_ * y1_ - a2_ * y2_;
        x2_ = x1_;
        x1_ = x;
        y2_ = y1_;
        y1_ = y;
        return y;
    }

private:
    static Biquad Design(double hz, double q, int sampleRate, bool high)
    {
        const double w = 2 * std::numbers::pi * hz / sampleRate;
        const double alpha = std::sin(w) / (2 * q);
        const double a0 = 1 + alpha;
        const double c = std::cos(w);
        Biquad f;
        const double edge = high ? (1 + c) / 2 : (1 - c) / 2;
        f.b0_ = static_cast<float>(edge / a0);
        f.b1_ = static_cast<float>((high ? -2 * edge : 2 * edge) / a0);
        f.b2_ = f.b0_;
        f.a1_ = static_cast<float>(-2 * c / a0);
        f.a2_ = static_cast<float>((1 - alpha) / a0);
        return f;
    }

    float b0_ = 1, b1_ = 0, b2_ = 0, a1_ = 0, a2_ = 0;
    float x1_ = 0, x2_ = 0, y1_ = 0, y2_ = 0;
};

// A vocal tract's resonance: two poles at the formant's frequency and bandwidth, scaled to
// pass 0 Hz unchanged, so that a cascade of them gives the formants their natural heights
// (each lower formant lifts the ones above it, as in speech).
class Resonator {
public:
    void Tune(double hz, double bandwidthHz, int sampleRate)
    {
        const double r = std::exp(-std::numbers::pi * bandwidthHz / sampleRate);
        const double c = 2 * r * std::cos(2 * std::numbers::pi * hz / sampleRate);
        a1_ = static_cast<float>(c);
        a2_ = static_cast<float>(-r * r);
        gain_ = static_cast<float>(1 - c + r * r);
    }
    float operator()(float x)
    {
        const float y = gain_ * x + a1_ * y1_ + a2_ * y2_;
        y2_ = y1_;
        y1_ = y;
        return y;
    }

private:
    float a1_ = 0, a2_ = 0, gain_ = 1;
    float y1_ = 0, y2_ = 0;
};

}  // namespace varnox
