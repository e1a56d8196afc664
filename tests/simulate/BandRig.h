// The simulated band as the tests look at it: a source tuned somewhere, the I/Q it gives, and its averaged spectrum.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <complex>
#include <memory>
#include <vector>

#include "dsp/Spectrum.h"
#include "simulate/SimulatedBand.h"

namespace varnox::test {

using Iq = std::vector<std::complex<float>>;

// A second of a cycle's start: the FT8 signals are on the air from 0.5 s to 13.14 s of it,
// and 2026-01-01 00:00:00 UTC is one.
constexpr double kCycleStartUtc = 1767225600;

struct Tuned {
    std::shared_ptr<LocalOscillatorFeed> lo;
    std::unique_ptr<IqSource> source;
};

// The band at a local oscillator, made as fast as asked; without the receiver's flaws
// unless asked, so that only the stations and the noise are there.
inline Tuned Tune(const SimulatedBand& band, int rate, double loHz, bool flaws = false,
                  double startUtc = kCycleStartUtc + 1)
{
    Tuned t;
    t.lo = std::make_shared<LocalOscillatorFeed>(loHz);
    SimulationOptions options;
    options.realTime = false;
    options.flaws.quadratureError = flaws;
    options.flaws.dcOffset = flaws;
    options.startUtcSeconds = startUtc;
    t.source = OpenSimulatedBand(band, rate, t.lo, options);
    std::string error;
    EXPECT_NE(t.source, nullptr);
    if (t.source) {
        EXPECT_TRUE(t.source->Start(&error)) << error;
    }
    return t;
}

inline Iq Take(IqSource& source, double seconds)
{
    Iq iq(static_cast<std::size_t>(seconds * source.SampleRate()));
    for (std::size_t at = 0; at < iq.size();) {
        const long n = source.Read(iq.data() + at, std::min<std::size_t>(iq.size() - at, 4096), std::chrono::milliseconds(0));
        if (n <= 0) {
            ADD_FAILURE() << "Read gave " << n;
            break;
        }
        at += static_cast<std::size_t>(n);
    }
    return iq;
}

// The power spectrum averaged over all of the I/Q, in bins of 50 Hz (so every whole
// kHz is a bin's centre), in dBFS: a tone of amplitude 1 reads 0.
struct Picture {
    std::vector<float> dbfs;  // from -rate/2 up
    int rate = 0;
    static constexpr double kBinHz = 50;

    std::size_t Bin(double offsetHz) const
    {
        return static_cast<std::size_t>(std::lround(offsetHz / kBinHz) + static_cast<long>(dbfs.size() / 2));
    }
    double OffsetHz(std::size_t bin) const { return (static_cast<double>(bin) - dbfs.size() / 2.0) * kBinHz; }
    float At(double offsetHz) const { return dbfs[Bin(offsetHz)]; }
    // The noise: the median bin.
    float Floor() const
    {
        std::vector<float> sorted = dbfs;
        std::nth_element(sorted.begin(), sorted.begin() + sorted.size() / 2, sorted.end());
        return sorted[sorted.size() / 2];
    }
    // The strongest bin from lowHz to highHz, and where.
    std::pair<float, double> Strongest(double lowHz, double highHz) const
    {
        float best = -300;
        double where = 0;
        for (std::size_t b = Bin(std::max(lowHz, -rate / 2.0)); b < dbfs.size() && OffsetHz(b) <= highHz; ++b)
            if (dbfs[b] > best) {
                best = dbfs[b];
                where = OffsetHz(b);
            }
        return {best, where};
    }
};

inline Picture Look(const Iq& iq, int rate)
{
    // A frame a second, each the plain average of its transforms; the seconds' frames
    // averaged in power.
    const int fft = static_cast<int>(rate / Picture::kBinHz);
    dsp::Spectrum spectrum(rate, 1, fft, 1.0f);
    std::vector<double> sum(static_cast<std::size_t>(fft));
    const auto second = static_cast<std::size_t>(rate);
    std::size_t seconds = 0;
    for (std::size_t at = 0; at + second <= iq.size(); at += second, ++seconds) {
        spectrum.process({iq.data() + at, second});
        const std::vector<float>& frame = spectrum.Latest().dbfs;
        for (std::size_t b = 0; b < sum.size(); ++b) sum[b] += std::pow(10.0, frame[b] / 10);
    }
    EXPECT_GT(seconds, 0u) << "at least a second of I/Q to look at";
    Picture p;
    p.rate = rate;
    for (double s : sum) p.dbfs.push_back(static_cast<float>(10 * std::log10(s / std::max<std::size_t>(seconds, 1))));
    return p;
}

}  // namespace varnox::test
