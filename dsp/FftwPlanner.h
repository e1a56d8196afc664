// One lock for FFTW's planners, which are not thread-safe: every plan in the program is made and freed under it.
#pragma once

#include <mutex>

namespace varnox::dsp {

// Plans are made when a block is made, never on the audio thread; executing a plan
// (fftwf_execute, fftw_execute_dft) needs no lock.
inline std::mutex& FftwPlannerLock()
{
    static std::mutex lock;
    return lock;
}

}  // namespace varnox::dsp
