// A receiver whose I and Q paths differ, as analogue ones do, and the measurement of the mirror images it makes.
#pragma once

#include <cmath>
#include <complex>
#include <vector>

namespace varnox::test {

// The I/Q a station s gives through two unequal paths. Q is mixed with a flat gain and
// phase error (Q = g (Im s cos(phi) + Re s sin(phi))), then goes through a short FIR and a
// first-order all-pass, where I only waits as long (two samples): the gain and phase
// errors then change across the passband as a real front end's do.
struct ReceiverPaths {
    double gainDb = 0;
    double phaseDeg = 0;
    double fir[3] = {0, 1, 0};  // of Q, centred on one sample
    double allPass = 0;         // of Q: (c + z^-1) / (1 + c z^-1), about one sample

    std::vector<std::complex<float>> Apply(const std::vector<std::complex<float>>& s) const
    {
        const double g = std::pow(10.0, gainDb / 20), phi = phaseDeg * M_PI / 180;
        std::vector<std::complex<float>> out(s.size());
        double mixed[3] = {0, 0, 0};  // the last three mixed Q samples
        double apIn = 0, apOut = 0;
        double i1 = 0, i2 = 0;
        for (std::size_t n = 0; n < s.size(); ++n) {
            mixed[2] = mixed[1];
            mixed[1] = mixed[0];
            mixed[0] = g * (s[n].imag() * std::cos(phi) + s[n].real() * std::sin(phi));
            const double filtered = fir[0] * mixed[0] + fir[1] * mixed[1] + fir[2] * mixed[2];
            const double q = allPass * filtered + apIn - allPass * apOut;
            apIn = filtered;
            apOut = q;
            out[n] = {static_cast<float>(i2), static_cast<float>(q)};
            i2 = i1;
            i1 = s[n].real();
        }
        return out;
    }

    // The mirror a tone at hz leaves, below the tone, in dB (positive): the paths' response to
    // e^{jwn} is K1 e^{jwn} + K2 e^{-jwn}, and the rejection is |K1|^2 / |K2|^2.
    double RejectionDb(double hz, int rate) const
    {
        const double w = 2 * M_PI * hz / rate, g = std::pow(10.0, gainDb / 20), phi = phaseDeg * M_PI / 180;
        const std::complex<double> z = std::polar(1.0, -w);
        const auto qPath = g * (fir[0] + fir[1] * z + fir[2] * z * z) * (allPass + z) / (1.0 + allPass * z);
        const auto iPath = z * z;
        // Re s -> I path; Q gets Im s cos(phi) + Re s sin(phi). For s = e^{jwn}: Re s = (e + e*)/2,
        // Im s = (e - e*)/(2j).
        const auto k1 = iPath / 2.0 + std::complex<double>(0, 1) * qPath * (std::cos(phi) / std::complex<double>(0, 2) + std::sin(phi) / 2);
        // The conjugate term sees the paths at -w: for real filters that is their conjugate.
        const auto k2 = std::conj(iPath) / 2.0 + std::complex<double>(0, 1) * std::conj(qPath) * (-std::cos(phi) / std::complex<double>(0, 2) + std::sin(phi) / 2);
        return 10 * std::log10(std::norm(k1) / std::norm(k2));
    }
};

// The level of a tone at hz in iq, in dB: a Blackman-Harris-windowed DFT at exactly that
// frequency, so neither the bin grid nor a neighbour 100 Hz away moves it.
inline double ToneDb(const std::vector<std::complex<float>>& iq, std::size_t from, std::size_t count, double hz, int rate)
{
    std::complex<double> sum = 0, phasor = 1;
    const std::complex<double> step = std::polar(1.0, -2 * M_PI * hz / rate);
    double windowSum = 0;
    for (std::size_t n = 0; n < count; ++n) {
        const double x = 2 * M_PI * n / count;
        const double w = 0.35875 - 0.48829 * std::cos(x) + 0.14128 * std::cos(2 * x) - 0.01168 * std::cos(3 * x);
        sum += w * std::complex<double>(iq[from + n]) * phasor;
        windowSum += w;
        phasor *= step;
        if (n % 1024 == 1023) phasor /= std::abs(phasor);
    }
    return 20 * std::log10(std::abs(sum) / windowSum + 1e-30);
}

}  // namespace varnox::test
