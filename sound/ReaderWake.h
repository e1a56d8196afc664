// Wakes one reader that waits for data from threads that must never wait themselves: one wake for each wait, none for nothing.
#pragma once

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <ctime>

namespace varnox {

// The writer (the sound server's thread) calls Notify after it made data available, or
// when the stream ended; Notify never blocks and never allocates, and any number of
// threads may call it. The reader waits with a check of its own, so data that came just
// before the wait is not waited for. A Notify wakes only a reader that is waiting, once
// per wait, and each wait starts afresh: nothing is left over to wake a later wait for
// data already read.
//
// The wait sleeps in the kernel until it is woken or its deadline passes. The standard
// semaphore's timed wait does not: libstdc++ 12 polls for it, yielding and napping in
// turns, which woke the listening engine some 700 times a second for 100 blocks of I/Q.
class ReaderWake {
public:
    void Notify()
    {
        // Always a read-modify-write: it reads the reader's latest exchange, so either it
        // finds the reader waiting, or the reader's exchange read this one and sees the data.
        const std::uint32_t was = state_.fetch_or(kNotified);
        if ((was & kWaiting) && !(was & kNotified)) Futex(FUTEX_WAKE_PRIVATE, 1, nullptr);
    }

    // Until ready() holds, a Notify comes, or the deadline passes; false only at the
    // deadline without a Notify. One reader thread.
    template <typename Ready>
    bool WaitUntil(Ready ready, std::chrono::steady_clock::time_point deadline)
    {
        state_.exchange(kWaiting);
        if (ready()) {
            state_.exchange(0);
            return true;
        }
        // steady_clock is CLOCK_MONOTONIC, the clock of an absolute FUTEX_WAIT_BITSET.
        const auto since = deadline.time_since_epoch();
        const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since);
        const timespec until{static_cast<time_t>(seconds.count()),
                             static_cast<long>(std::chrono::nanoseconds(since - seconds).count())};
        while (state_.load() == kWaiting) {
            // Returns when woken, at once when a Notify came first (the word is no longer
            // kWaiting), on a signal, or at the deadline.
            if (Futex(FUTEX_WAIT_BITSET_PRIVATE, kWaiting, &until) != 0 && errno == ETIMEDOUT) break;
        }
        return (state_.exchange(0) & kNotified) != 0;
    }

private:
    static constexpr std::uint32_t kWaiting = 1;
    static constexpr std::uint32_t kNotified = 2;

    long Futex(int op, std::uint32_t value, const timespec* until)
    {
        return syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(&state_), op, value, until, nullptr,
                       FUTEX_BITSET_MATCH_ANY);
    }

    std::atomic<std::uint32_t> state_{0};
    static_assert(sizeof(std::atomic<std::uint32_t>) == sizeof(std::uint32_t) &&
                  std::atomic<std::uint32_t>::is_always_lock_free);
};

}  // namespace varnox
