/*
 * Hands out one mutex, constructed on the first call.
 */
#include "dsp/FftwPlanner.h"

namespace varnox::dsp {

std::mutex& FftwPlannerLock()
{
    static std::mutex lock;
    return lock;
}

}  // namespace varnox::dsp
