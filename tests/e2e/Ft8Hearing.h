// What jt9 reads in a program's audio: the FT8 cycle found in two cycles' length of it, at jt9's rate.
#pragma once

#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "dsp/Blocks.h"
#include "dsp/ListenChain.h"
#include "tests/support/Wsjtx.h"

namespace varnox::e2e {

// 48 kHz audio at jt9's 12 kHz.
inline std::vector<float> ToFt8Rate(const std::vector<float>& audio)
{
    dsp::Resampler down(dsp::ListenChain::kAudioRate, test::kFt8Rate);
    const std::vector<std::complex<float>> wide(audio.begin(), audio.end());
    std::vector<std::complex<float>> narrow(down.MaxOutput(wide.size()));
    narrow.resize(down.process(wide, narrow));
    std::vector<float> out;
    out.reserve(narrow.size());
    for (const auto& s : narrow) out.push_back(s.real());
    return out;
}

// Where a cycle begins in two cycles' length of what was heard: the lag at which the heard
// audio best matches ft8sim's cycle (noise and all, taken as repeating, as it is played),
// over every lag at once through a transform. The lag takes in whatever the sound server,
// the program's chain and the resampler above delay the audio by, so the cycle cut from
// there has its signals where ft8sim put them, at jt9's DT of 0 to 0.5 s.
inline std::size_t CycleStart(const std::vector<float>& heard, const std::vector<float>& cycle)
{
    constexpr std::size_t kCycle = test::kFt8CycleSamples;
    const std::size_t n = 2 * kCycle;
    std::vector<double> a(n, 0.0), b(n);
    std::copy_n(heard.begin(), std::min(n, heard.size()), a.begin());
    for (std::size_t i = 0; i < n; ++i) b[i] = cycle[i % kCycle];
    std::vector<std::complex<double>> fa(n / 2 + 1), fb(n / 2 + 1);
    const auto forward = [n](std::vector<double>& in, std::vector<std::complex<double>>& out) {
        fftw_plan plan = fftw_plan_dft_r2c_1d(static_cast<int>(n), in.data(), reinterpret_cast<fftw_complex*>(out.data()),
                                              FFTW_ESTIMATE);
        fftw_execute(plan);
        fftw_destroy_plan(plan);
    };
    forward(a, fa);
    forward(b, fb);
    for (std::size_t k = 0; k < fa.size(); ++k) fa[k] *= std::conj(fb[k]);
    std::vector<double> lags(n);
    fftw_plan back = fftw_plan_dft_c2r_1d(static_cast<int>(n), reinterpret_cast<fftw_complex*>(fa.data()), lags.data(),
                                          FFTW_ESTIMATE);
    fftw_execute(back);
    fftw_destroy_plan(back);
    // b repeats after one cycle, so lags do too: the first cycle's are all there are.
    std::size_t best = 0;
    for (std::size_t lag = 0; lag < kCycle; ++lag)
        if (std::abs(lags[lag]) > std::abs(lags[best])) best = lag;
    return best;
}

// jt9's reading of two cycles' length of 48 kHz audio that holds `cycle` looping: the
// cycle cut where it begins, at a level that uses jt9's 16 bits without clipping.
inline std::set<std::string> Jt9Hears(const std::filesystem::path& folder, const std::vector<float>& audio,
                                      const std::vector<float>& cycle)
{
    constexpr std::size_t kCycle = test::kFt8CycleSamples;
    std::vector<float> twoCycles = ToFt8Rate(audio);
    twoCycles.resize(2 * kCycle, 0.0f);
    const std::size_t start = CycleStart(twoCycles, cycle);
    std::vector<float> one(twoCycles.begin() + static_cast<std::ptrdiff_t>(start),
                           twoCycles.begin() + static_cast<std::ptrdiff_t>(start + kCycle));
    double power = 0;
    for (float s : one) power += static_cast<double>(s) * s;
    const auto scale = static_cast<float>(0.05 / std::sqrt(power / kCycle + 1e-30));
    for (float& s : one) s *= scale;
    return test::Jt9Decode(folder, one);
}

}  // namespace varnox::e2e
