// One second of a busy band for the listening benchmarks: a dozen AM stations in noise.
#pragma once

#include <cmath>
#include <complex>
#include <cstddef>
#include <random>
#include <vector>

namespace varnox::bench {

// Lays down seeded Gaussian noise and then adds each modulated carrier on top, so calls with the
// same rate repeat the same samples.
inline std::vector<std::complex<float>> BusyBand(int rate)
{
    std::vector<std::complex<float>> iq(static_cast<std::size_t>(rate));
    std::mt19937 random(7);
    std::normal_distribution<float> noise(0, 0.002f);
    for (auto& s : iq) s = {noise(random), noise(random)};
    for (int station = 0; station < 12; ++station) {
        // Offsets run from -6/13 to 5/13 of the rate, inside half the rate, so no carrier aliases;
        // station 6 sits at 0 Hz.
        const double hz = (station - 6) * rate / 13.0;
        for (int n = 0; n < rate; ++n) {
            const double t = static_cast<double>(n) / rate;
            const double envelope = 0.02 * (1 + 0.5 * std::sin(2 * M_PI * (300 + 100 * station) * t));
            // The phase is wrapped while still double, because unwrapped it grows to many
            // thousands of radians, where float steps are coarse.
            iq[static_cast<std::size_t>(n)] +=
                std::polar<float>(static_cast<float>(envelope), static_cast<float>(std::fmod(2 * M_PI * hz * t, 2 * M_PI)));
        }
    }
    return iq;
}

}  // namespace varnox::bench
