// A stand-in capture card whose crystal runs off: an AM station as I/Q, delivered in 10 ms
// fragments paced by the steady clock at a rate some ppm away from the nominal one.
#pragma once

#include <chrono>
#include <cmath>
#include <complex>
#include <optional>
#include <thread>

#include "sound/IqSource.h"

namespace varnox::test {

// The station sits at carrierHz (+15 kHz unless said), its carrier at 0.2 of full scale, a
// 1 kHz tone on it at 50 %; a second one, when asked for, at secondHz with a tone of
// 2.5 kHz, as strong.
// The sound server's null sinks run from the same monotonic clock, so against one of them
// this source is exactly `ppm` fast (or slow, below 0).
class PacedTone final : public IqSource {
public:
    static constexpr double kSecondToneHz = 2500;

    PacedTone(int rate, double ppm, double carrierHz = 15000, std::optional<double> secondHz = std::nullopt)
        : rate_(rate), perSecond_(rate * (1 + ppm * 1e-6)), carrierHz_(carrierHz), secondHz_(secondHz) {}

    // The clock starts with the first read, not here: the engine makes its chain between
    // the two (FFTW's plans take a while at 192 kHz), and a capture stream of the sound
    // server brings nothing before its first period either.
    bool Start(std::string*) override
    {
        started_ = false;
        delivered_ = 0;
        return true;
    }
    void Stop() override {}
    long Read(std::complex<float>* out, std::size_t maxFrames, std::chrono::microseconds timeout) override
    {
        if (maxFrames == 0) return 0;
        if (!started_) {
            started_ = true;
            start_ = Clock::now();
        }
        const auto deadline = Clock::now() + timeout;
        const long fragment = rate_ / 100;
        for (;;) {
            const double due = std::chrono::duration<double>(Clock::now() - start_).count() * perSecond_ -
                               static_cast<double>(delivered_);
            if (due >= fragment) {
                const auto n = static_cast<long>(std::min<double>(std::floor(due), static_cast<double>(maxFrames)));
                for (long i = 0; i < n; ++i) out[i] = Next();
                return n;
            }
            const auto next = start_ + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(
                                           (static_cast<double>(delivered_) + fragment) / perSecond_));
            if (next > deadline) {
                std::this_thread::sleep_until(deadline);
                return 0;
            }
            std::this_thread::sleep_until(next);
        }
    }
    std::uint64_t LostFrames() const override { return 0; }
    int SampleRate() const override { return rate_; }
    std::string LastError() const override { return {}; }

private:
    using Clock = std::chrono::steady_clock;

    std::complex<float> Next()
    {
        const double t = static_cast<double>(delivered_++) / rate_;
        const double envelope = 0.2 * (1 + 0.5 * std::sin(2 * M_PI * 1000 * t));
        std::complex<float> sample =
            std::polar(static_cast<float>(envelope), static_cast<float>(std::fmod(2 * M_PI * carrierHz_ * t, 2 * M_PI)));
        if (secondHz_) {
            const double second = 0.2 * (1 + 0.5 * std::sin(2 * M_PI * kSecondToneHz * t));
            sample += std::polar(static_cast<float>(second), static_cast<float>(std::fmod(2 * M_PI * *secondHz_ * t, 2 * M_PI)));
        }
        return sample;
    }

    const int rate_;
    const double perSecond_;
    const double carrierHz_;
    const std::optional<double> secondHz_;
    bool started_ = false;
    Clock::time_point start_;
    std::uint64_t delivered_ = 0;
};

}  // namespace varnox::test
