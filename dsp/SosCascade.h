// A cascade of second-order sections with real coefficients run over complex samples: the channel's elliptic low-pass.
#pragma once

#include <complex>
#include <span>
#include <vector>

namespace varnox::dsp {

// Each section is b0 + b1 z^-1 + b2 z^-2 over 1 + a1 z^-1 + a2 z^-2, in the transposed
// direct form, the sections one after the other over a whole block: the recursion of
// each sample needs the one before, but I and Q go side by side and the coefficients stay
// in registers, where a general filter object calls through its sections for each sample.
// Made off the audio thread (it allocates); Process neither allocates nor waits.
class SosCascade {
public:
    // b and a as liquid-dsp's design gives them: three coefficients a section each, a0 = 1.
    SosCascade(std::span<const float> b, std::span<const float> a);
    // In place.
    void Process(std::span<std::complex<float>> samples);

private:
    struct Section {
        float b0, b1, b2, a1, a2;
        std::complex<float> s1{}, s2{};
    };
    std::vector<Section> sections_;
};

}  // namespace varnox::dsp
