#include "simulate/Hilbert.h"

#include <algorithm>
#include <numbers>

#include "simulate/Kaiser.h"

namespace varnox {

HilbertTransformer::HilbertTransformer() : taps_(kHalf / 2), history_(2 * (2 * kHalf + 1), 0.0f)
{
    // The ideal transformer's taps, 2 / (pi k) at odd k, under the window.
    constexpr double length = 2 * kHalf + 1;
    const double beta = KaiserBeta(70);
    for (std::size_t j = 0; j < taps_.size(); ++j) {
        const double k = 2.0 * j + 1;
        taps_[j] = static_cast<float>(2 / (std::numbers::pi * k) * KaiserWindow(kHalf + k, length, beta));
    }
}

void HilbertTransformer::Process(const float* in, std::complex<float>* out, std::size_t n)
{
    constexpr std::size_t length = 2 * kHalf + 1;
    for (std::size_t i = 0; i < n; ++i) {
        history_[at_] = in[i];
        history_[at_ + length] = in[i];
        at_ = at_ + 1 == length ? 0 : at_ + 1;
        // The window from the oldest input to the newest; its centre is the output's time.
        const float* x = history_.data() + at_;
        const float* centre = x + kHalf;
        float q = 0;
        for (std::size_t j = 0; j < taps_.size(); ++j) {
            const std::size_t k = 2 * j + 1;
            q += taps_[j] * (centre[-static_cast<std::ptrdiff_t>(k)] - centre[k]);
        }
        out[i] = {*centre, q};
    }
}

}  // namespace varnox
