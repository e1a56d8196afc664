// Blocking pause of the calling thread; the program sleeps, tests record.
#pragma once

#include <chrono>
#include <functional>

namespace varnox {

class Pause {
public:
    virtual ~Pause() = default;
    virtual void Sleep(unsigned milliseconds) = 0;
};

// Sleeps the calling thread for real.
class ThreadPause final : public Pause {
public:
    void Sleep(unsigned milliseconds) override;
};

// Sleeps through another pause; the first pause after DuringNext() does that work first and
// sleeps only what is left of its time. Nothing is sent while a pause lasts, so work that
// sends nothing can fill it: the start-up makes the window ready during the first tuning's
// settle pause. Work that takes longer lengthens that one pause, never shortens it.
class PauseWithWork final : public Pause {
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;
    explicit PauseWithWork(Pause& sleeper, Clock now = std::chrono::steady_clock::now);

    void DuringNext(std::function<void()> work) { work_ = std::move(work); }
    // Does the work now if no pause has taken it yet.
    void FinishWork();
    void Sleep(unsigned milliseconds) override;

private:
    Pause& sleeper_;
    Clock now_;
    std::function<void()> work_;
};

}  // namespace varnox
