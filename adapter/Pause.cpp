/*
 * Sleeps the thread, or spends part of a pause on work stored beforehand and sleeps the rest.
 */
#include "adapter/Pause.h"

#include <thread>
#include <utility>

namespace varnox {

void ThreadPause::Sleep(unsigned milliseconds)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

PauseWithWork::PauseWithWork(Pause& sleeper, Clock now) : sleeper_(sleeper), now_(std::move(now)) {}

void PauseWithWork::FinishWork()
{
    // Emptied before the call, so the work runs once and a Sleep inside it pauses plainly.
    if (auto work = std::exchange(work_, {}))
        work();
}

void PauseWithWork::Sleep(unsigned milliseconds)
{
    if (!work_) {
        sleeper_.Sleep(milliseconds);
        return;
    }
    // Fixed before the work starts: of 50 ms, work taking 20.4 ms leaves 29.6, slept as 30.
    const auto end = now_() + std::chrono::milliseconds(milliseconds);
    FinishWork();
    // Rounded up: the pause is never shorter than asked.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(end - now_());
    if (left.count() > 0)
        sleeper_.Sleep(static_cast<unsigned>(left.count()));
}

}  // namespace varnox
