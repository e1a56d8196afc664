#include "simulate/FrontEnd.h"

#include <cmath>
#include <numbers>
#include <random>

namespace varnox {

namespace {

constexpr double kSoundCardFloorDbfsPerHz = -130;
constexpr double kBandNoiseAt6MHz = -112;
constexpr double kBandNoisePerDecade = -20;

constexpr double kGainErrorDb = 1.5;
constexpr double kPhaseErrorDegrees = 4;
// Q's channel is a little brighter than I's: a two-tap filter [1 + a, -a] on it lifts its
// gain and advances its phase a little towards the passband's edges (at a quarter of the
// sample rate by 0.2 dB and 1 degree), so the mirror is not equally deep everywhere.
constexpr float kChannelSkew = 0.02f;
constexpr float kDcI = 0.0025f;
constexpr float kDcQ = -0.0018f;

}  // namespace

double NoiseFloorDbfsPerHz(double hz)
{
    const double band = kBandNoiseAt6MHz + kBandNoisePerDecade * std::log10(hz / 6e6);
    return 10 * std::log10(std::pow(10.0, band / 10) + std::pow(10.0, kSoundCardFloorDbfsPerHz / 10));
}

FrontEnd::FrontEnd(int sampleRate, std::uint64_t seed, Flaws flaws)
    : rate_(sampleRate), flaws_(flaws), random_(seed), gauss_(65536)
{
    std::mt19937 draw(static_cast<std::uint32_t>(seed));
    std::normal_distribution<float> normal;
    for (float& g : gauss_)
        g = normal(draw);
    // Half the gain error on each channel, I down and Q up: the wanted signal keeps its
    // level (within 0.05 dB) and only the mirror shows the error.
    const double half = std::pow(10.0, kGainErrorDb / 40);
    const double phase = kPhaseErrorDegrees * std::numbers::pi / 180;
    i_ = static_cast<float>(1 / half);
    own_ = static_cast<float>(half * std::cos(phase));
    cross_ = static_cast<float>(half * std::sin(phase));
}

void FrontEnd::Tune(double localOscillatorHz)
{
    // The noise's power over the whole passband, split between I and Q.
    const double power = std::pow(10.0, NoiseFloorDbfsPerHz(std::max(localOscillatorHz, 1e5)) / 10) * rate_;
    sigma_ = static_cast<float>(std::sqrt(power / 2));
}

void FrontEnd::Noise(std::complex<float>* out, std::size_t n)
{
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint32_t r = random_.Next();
        out[i] = {sigma_ * gauss_[r & 0xFFFF], sigma_ * gauss_[r >> 16]};
    }
}

void FrontEnd::Distort(std::complex<float>* io, std::size_t n)
{
    if (flaws_.quadratureError) {
        for (std::size_t i = 0; i < n; ++i) {
            const float q = own_ * io[i].imag() + cross_ * io[i].real();
            io[i] = {i_ * io[i].real(), (1 + kChannelSkew) * q - kChannelSkew * lastQ_};
            lastQ_ = q;
        }
    }
    if (flaws_.dcOffset)
        for (std::size_t i = 0; i < n; ++i)
            io[i] += std::complex<float>(kDcI, kDcQ);
}

}  // namespace varnox
