#include "dsp/SpectrumTap.h"

#include <algorithm>

namespace varnox::dsp {

std::size_t SpectrumTap::Process(std::span<const Complex> in, std::span<Complex> out)
{
    spectrum_.process(in);
    if (out.data() != in.data())
        std::copy(in.begin(), in.end(), out.begin());
    return in.size();
}

}  // namespace varnox::dsp
