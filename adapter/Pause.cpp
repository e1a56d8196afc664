#include "adapter/Pause.h"

#include <chrono>
#include <thread>

namespace varnox {

void ThreadPause::Sleep(unsigned milliseconds)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

}  // namespace varnox
