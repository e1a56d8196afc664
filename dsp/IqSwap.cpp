#include "dsp/IqSwap.h"

#include <algorithm>

namespace varnox::dsp {

std::size_t IqSwap::Process(std::span<const Complex> in, std::span<Complex> out)
{
    // 3+4i becomes 4+3i; the lambda's by-value copy lets out be in.
    if (on_)
        std::transform(in.begin(), in.end(), out.begin(), [](Complex s) { return Complex(s.imag(), s.real()); });
    else if (out.data() != in.data())
        std::copy(in.begin(), in.end(), out.begin());
    return in.size();
}

}  // namespace varnox::dsp
