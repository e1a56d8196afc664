#include "dsp/SosCascade.h"

namespace varnox::dsp {

SosCascade::SosCascade(std::span<const float> b, std::span<const float> a)
{
    for (std::size_t k = 0; k + 2 < b.size() && k + 2 < a.size(); k += 3)
        sections_.push_back({b[k] / a[k], b[k + 1] / a[k], b[k + 2] / a[k], a[k + 1] / a[k], a[k + 2] / a[k]});
}

void SosCascade::Process(std::span<std::complex<float>> samples)
{
    for (Section& s : sections_) {
        const float b0 = s.b0, b1 = s.b1, b2 = s.b2, a1 = s.a1, a2 = s.a2;
        std::complex<float> s1 = s.s1, s2 = s.s2;
        for (std::complex<float>& x : samples) {
            const std::complex<float> in = x;
            const std::complex<float> y = b0 * in + s1;
            s1 = b1 * in - a1 * y + s2;
            s2 = b2 * in - a2 * y;
            x = y;
        }
        s.s1 = s1;
        s.s2 = s2;
    }
}

}  // namespace varnox::dsp
