/*
 * Runs FcInit on a thread started at construction; Wait joins it once.
 */
#include "FontConfigWarmUp.h"

#include <fontconfig/fontconfig.h>

namespace varnox {

FontConfigWarmUp::FontConfigWarmUp() : reader_([] { FcInit(); }) {}

void FontConfigWarmUp::Wait()
{
    if (reader_.joinable())
        reader_.join();
}

}  // namespace varnox
