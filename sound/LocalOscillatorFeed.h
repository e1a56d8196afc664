// The local oscillator in force, in Hz: set by whoever tunes the receiver, read by the capture thread without a lock.
#pragma once

#include <atomic>

namespace varnox {

// One writer (the thread that tunes) and one reader (the thread that captures); the
// reader takes the newest value once per block. A double fits in one atomic word on
// every machine the program runs on, so neither side ever waits.
class LocalOscillatorFeed {
public:
    explicit LocalOscillatorFeed(double hz = 0) : hz_(hz) {}
    void Set(double hz) { hz_.store(hz, std::memory_order_relaxed); }
    double Hz() const { return hz_.load(std::memory_order_relaxed); }

private:
    static_assert(std::atomic<double>::is_always_lock_free);
    std::atomic<double> hz_;
};

}  // namespace varnox
