// Wakes one reader that waits for data from threads that must never wait themselves: one wake for each wait, none for nothing.
#pragma once

#include <atomic>
#include <chrono>
#include <semaphore>

namespace varnox {

// The writer (the sound server's thread) calls Notify after it made data available, or
// when the stream ended; Notify never blocks and never allocates, and any number of
// threads may call it. The reader waits with a check of its own, so data that came just
// before the wait is not waited for. The semaphore is released only for a reader that is
// waiting, once per wait, and each wait takes that release whatever ends it: no count
// is ever left over to wake a later wait for data already read.
class ReaderWake {
public:
    void Notify()
    {
        // Always a read-modify-write: it reads the reader's latest exchange, so either it
        // finds the reader waiting, or the reader's exchange read this one and sees the data.
        if (waiting_.exchange(false)) ready_.release();
    }

    // Until ready() holds, a Notify comes, or the deadline passes; false only at the
    // deadline without a Notify. One reader thread.
    template <typename Ready>
    bool WaitUntil(Ready ready, std::chrono::steady_clock::time_point deadline)
    {
        waiting_.exchange(true);
        if (ready()) {
            Settle();
            return true;
        }
        if (ready_.try_acquire_until(deadline)) return true;
        return Settle();
    }

private:
    // Ends a wait; true when a writer notified meanwhile. That writer took the flag and
    // releases right after: its release is taken here, so the next wait starts from nought.
    bool Settle()
    {
        if (waiting_.exchange(false)) return false;
        ready_.acquire();
        return true;
    }

    std::atomic<bool> waiting_{false};
    std::binary_semaphore ready_{0};
};

}  // namespace varnox
