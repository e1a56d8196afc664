#include "dsp/Spectrum.h"

#include <fftw3.h>
#include <liquid/liquid.h>

#include <algorithm>
#include <cmath>
#include <mutex>

#include "dsp/Blocks.h"
#include "dsp/FftwPlanner.h"

namespace varnox::dsp {

Spectrum::Spectrum(int sampleRate, int framesPerSecond, int fftSize, float smoothing)
    : sampleRate_(sampleRate),
      fftSize_(fftSize > 0 ? fftSize : std::max(256, 1024 * sampleRate / 48000)),
      samplesPerFrame_(sampleRate / std::max(1, framesPerSecond)),
      smoothing_(std::clamp(smoothing, 0.01f, 1.0f)),
      window_(fftSize_),
      sum_(fftSize_),
      smoothed_(fftSize_)
{
    {
        std::lock_guard lock(FftwPlannerLock());
        in_ = reinterpret_cast<std::complex<float>*>(fftwf_alloc_complex(fftSize_));
        out_ = reinterpret_cast<std::complex<float>*>(fftwf_alloc_complex(fftSize_));
        plan_ = fftwf_plan_dft_1d(fftSize_, reinterpret_cast<fftwf_complex*>(in_),
                                  reinterpret_cast<fftwf_complex*>(out_), FFTW_FORWARD, FFTW_ESTIMATE);
    }
    // Blackman-Harris: its side lobes at -92 dB let a weak station show beside a strong one.
    double windowSum = 0;
    for (int i = 0; i < fftSize_; ++i) {
        window_[i] = liquid_blackmanharris(static_cast<unsigned>(i), static_cast<unsigned>(fftSize_));
        windowSum += window_[i];
    }
    // A tone of amplitude 1 puts (sum of the window)^2 into its bin.
    scale_ = 1.0 / (windowSum * windowSum);
    for (auto* slot = frames_.Slots(); slot != frames_.Slots() + 3; ++slot) {
        slot->dbfs.assign(fftSize_, kFloorDbfs);
        slot->sampleRate = sampleRate_;
    }
}

Spectrum::~Spectrum()
{
    std::lock_guard lock(FftwPlannerLock());
    fftwf_destroy_plan(static_cast<fftwf_plan>(plan_));
    fftwf_free(in_);
    fftwf_free(out_);
}

void Spectrum::process(std::span<const std::complex<float>> iq)
{
    for (std::size_t i = 0; i < iq.size();) {
        const std::size_t take = std::min<std::size_t>(iq.size() - i, fftSize_ - filled_);
        for (std::size_t k = 0; k < take; ++k) in_[filled_ + k] = iq[i + k] * window_[filled_ + k];
        filled_ += static_cast<int>(take);
        sinceFrame_ += static_cast<int>(take);
        i += take;
        if (filled_ == fftSize_) {
            Transform();
            filled_ = 0;
        }
        // A frame goes out once its time is up and it holds at least one transform.
        if (sinceFrame_ >= samplesPerFrame_ && transforms_ > 0) PublishFrame();
    }
}

void Spectrum::Transform()
{
    fftwf_execute(static_cast<fftwf_plan>(plan_));
    for (int k = 0; k < fftSize_; ++k) sum_[k] += std::norm(out_[k]);
    ++transforms_;
}

void Spectrum::PublishFrame()
{
    const double perTransform = scale_ / transforms_;
    const double a = haveSmoothed_ ? smoothing_ : 1.0;
    SpectrumFrame& frame = frames_.Back();
    const int half = fftSize_ / 2;
    for (int k = 0; k < fftSize_; ++k) {
        smoothed_[k] += a * (sum_[k] * perTransform - smoothed_[k]);
        sum_[k] = 0;
        // FFT order is 0 .. +fs/2, then -fs/2 .. 0; the frame runs from -fs/2 up.
        const int bin = (k + half) % fftSize_;
        frame.dbfs[bin] =
            smoothed_[k] > 0 ? std::max(kFloorDbfs, static_cast<float>(10 * std::log10(smoothed_[k]))) : kFloorDbfs;
    }
    haveSmoothed_ = true;
    frame.sequence = ++sequence_;
    frames_.Publish();
    transforms_ = 0;
    sinceFrame_ = 0;
}

const SpectrumFrame& Spectrum::Latest()
{
    frames_.Update();
    return frames_.Front();
}

}  // namespace varnox::dsp
