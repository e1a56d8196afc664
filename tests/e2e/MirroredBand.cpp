#include "MirroredBand.h"

#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <stdexcept>

#include "tests/dsp/Voice.h"
#include "tests/support/Wsjtx.h"

namespace varnox::e2e {

namespace {

constexpr int kUp = MirroredBandRate / test::kFt8Rate;
constexpr std::size_t kCycle = static_cast<std::size_t>(test::kFt8CycleSamples) * kUp;
constexpr std::size_t kLoop = 2 * kCycle;

double Power(const std::vector<float>& x, double fromS, double toS)
{
    const auto from = static_cast<std::size_t>(fromS * test::kFt8Rate), to = static_cast<std::size_t>(toS * test::kFt8Rate);
    double sum = 0;
    for (std::size_t i = from; i < to; ++i) sum += static_cast<double>(x[i]) * x[i];
    return sum / static_cast<double>(to - from);
}

}  // namespace

// One transform of the whole cycle, its positive frequencies doubled and shifted, four
// times as many bins back.
std::vector<std::complex<double>> OnTheUpperSideband(const std::vector<float>& cycle, int dialHz)
{
    const std::size_t n = cycle.size();
    std::vector<double> in(cycle.begin(), cycle.end());
    std::vector<std::complex<double>> spectrum(n / 2 + 1), wide(kCycle, 0.0);
    fftw_plan forward = fftw_plan_dft_r2c_1d(static_cast<int>(n), in.data(), reinterpret_cast<fftw_complex*>(spectrum.data()),
                                             FFTW_ESTIMATE);
    fftw_execute(forward);
    fftw_destroy_plan(forward);
    // Bins of 1/15 Hz: the dial is a whole number of them. DC stays out.
    const long shift = static_cast<long>(dialHz) * static_cast<long>(n) / test::kFt8Rate;
    const auto at = [&](std::size_t k) {  // below 0 Hz from the top of the transform
        const long bin = static_cast<long>(k) + shift;
        return static_cast<std::size_t>(bin < 0 ? bin + static_cast<long>(kCycle) : bin);
    };
    for (std::size_t k = 1; k < n / 2; ++k) wide[at(k)] = 2.0 * spectrum[k] / static_cast<double>(n);
    fftw_plan back = fftw_plan_dft_1d(static_cast<int>(kCycle), reinterpret_cast<fftw_complex*>(wide.data()),
                                      reinterpret_cast<fftw_complex*>(wide.data()), FFTW_BACKWARD, FFTW_ESTIMATE);
    fftw_execute(back);
    fftw_destroy_plan(back);
    return wide;
}

namespace {

// The broadcast's programme over the whole loop, within -1 .. 1: music, chords of two to
// four notes with their overtones, a new one every quarter to half second, compressed and
// limited as a broadcaster's processing does (loud, with little left of its quiet parts),
// kept to the 4.5 kHz a broadcast transmits. Its mirror is then a dense comb of lines that
// moves across the FT8 segment with no pause, as a station's mirror does; a voice's pauses
// and spread would let more through. The last 50 ms fade to the silence it starts with.
std::vector<double> Programme()
{
    constexpr int rate = MirroredBandRate;
    std::mt19937 random(1);
    const auto uniform = [&](double a, double b) { return std::uniform_real_distribution<double>(a, b)(random); };
    constexpr int scale[] = {0, 2, 4, 7, 9, 12, 14, 16, 19, 21, 24};  // pentatonic, two octaves up from C3
    std::vector<float> music(kLoop, 0.0f);
    for (std::size_t n = 0; n < kLoop;) {
        const auto length = static_cast<std::size_t>(uniform(0.25, 0.6) * rate);
        const int notes = static_cast<int>(uniform(2, 5));
        for (int k = 0; k < notes; ++k) {
            const double hz = 130.8 * std::pow(2.0, scale[static_cast<int>(uniform(0, 11))] / 12.0);
            double phase = uniform(0, 2 * M_PI);
            // 20 ms attack, a slow decay, ringing on a tenth of a second into the next chord;
            // a little vibrato.
            for (std::size_t i = 0; i < length + rate / 10 && n + i < kLoop; ++i) {
                const double t = static_cast<double>(i) / rate;
                phase += 2 * M_PI * hz * (1 + 0.004 * std::sin(2 * M_PI * 5 * t)) / rate;
                double x = 0;
                for (int h = 1; h <= 8; ++h) x += std::sin(h * phase) / h;
                music[n + i] += static_cast<float>(std::min(1.0, t / 0.02) * std::exp(-t / 0.8) * x);
            }
        }
        n += length;
    }
    float peak = 0;
    for (float x : music) peak = std::max(peak, std::abs(x));
    for (float& x : music) x = static_cast<float>(std::tanh(6 * x / peak));
    test::BandLimit(music, rate, 100, 4500);
    const std::size_t fade = rate / 20;
    for (std::size_t i = 0; i < fade; ++i) music[kLoop - 1 - i] *= static_cast<float>(i) / fade;
    std::vector<double> programme(kLoop);
    for (std::size_t i = 0; i < kLoop; ++i) programme[i] = std::clamp(music[i], -1.0f, 1.0f);
    return programme;
}

}  // namespace

double Ft8SignalPower(const std::vector<float>& ft8Cycle) { return Power(ft8Cycle, 1, 13) - Power(ft8Cycle, 13.8, 15); }

std::vector<std::complex<float>> MirroredBand(const std::vector<float>& ft8Cycle)
{
    if (ft8Cycle.size() != static_cast<std::size_t>(test::kFt8CycleSamples))
        throw std::invalid_argument("an FT8 cycle is 15 s at 12 kHz");
    const std::vector<std::complex<double>> ft8 = OnTheUpperSideband(ft8Cycle, MirroredBandDialHz);
    // The analytic signal holds twice the audio's power.
    const double ft8Power = 2 * Ft8SignalPower(ft8Cycle);

    // Modulated 90 % at the programme's peaks: the station's power is the carrier's times
    // 1 + m^2 <p^2>.
    const std::vector<double> programme = Programme();
    double meanSquare = 0;
    for (double p : programme) meanSquare += p * p;
    meanSquare /= static_cast<double>(kLoop);
    constexpr double m = 0.9;
    const double carrier = std::sqrt(ft8Power * std::pow(10.0, MirroredBandBroadcastAboveFt8Db / 10) / (1 + m * m * meanSquare));

    // The receiver's own noise across the band, 20 dB under the density of ft8sim's noise
    // (which fills the 6 kHz above the dial): the band is not empty, and the FT8 SNRs stand.
    const double ft8NoiseDensity = 2 * Power(ft8Cycle, 13.8, 15) / (test::kFt8Rate / 2.0);
    const double floorSigma = std::sqrt(0.01 * ft8NoiseDensity * MirroredBandRate / 2);
    std::mt19937 random(11);
    std::normal_distribution<double> gauss(0, floorSigma);

    const double g = std::pow(10.0, MirroredBandGainErrorDb / 20), phi = MirroredBandPhaseErrorDeg * M_PI / 180;
    // A whole number of carrier cycles in the loop: the carrier meets itself at the seam.
    const double step = 2 * M_PI * MirroredBandBroadcastHz / MirroredBandRate;
    std::vector<std::complex<double>> band(kLoop);
    double peak = 0;
    for (std::size_t i = 0; i < kLoop; ++i) {
        const std::complex<double> s = ft8[i % kCycle] + carrier * (1 + m * programme[i]) * std::polar(1.0, step * static_cast<double>(i % MirroredBandRate)) +
                                       std::complex<double>(gauss(random), gauss(random));
        band[i] = {s.real(), g * (s.imag() * std::cos(phi) + s.real() * std::sin(phi))};
        peak = std::max({peak, std::abs(band[i].real()), std::abs(band[i].imag())});
    }
    std::vector<std::complex<float>> iq(kLoop);
    for (std::size_t i = 0; i < kLoop; ++i) iq[i] = std::complex<float>(band[i] * (0.45 / peak));
    return iq;
}

}  // namespace varnox::e2e
