// Hands the newest of a stream of values from one writer thread to one reader thread; neither ever waits.
#pragma once

#include <atomic>

namespace varnox::dsp {

// Three slots: the writer fills its back slot and swaps it with the middle one; the
// reader swaps the middle one with its front slot when a newer value is there. Values the
// reader did not get to in time are replaced, never queued: right for spectrum frames,
// where only the latest one matters. The slots are made once, so nothing allocates later.
template <typename T>
class TripleBuffer {
public:
    TripleBuffer() = default;
    explicit TripleBuffer(const T& initial) : slots_{initial, initial, initial} {}

    // Writer: the slot to fill, then Publish() it.
    T& Back() { return slots_[back_]; }
    void Publish() { back_ = middle_.exchange(back_ | kFresh, std::memory_order_acq_rel) & kIndex; }

    // Reader: takes the newest published value if there is one; true when it did.
    bool Update()
    {
        if (!(middle_.load(std::memory_order_acquire) & kFresh)) return false;
        front_ = middle_.exchange(front_, std::memory_order_acq_rel) & kIndex;
        return true;
    }
    // Reader: the value taken by the last Update(), valid until the next one.
    const T& Front() const { return slots_[front_]; }

    // Either side may reach every slot while the other is idle, to size them once.
    T* Slots() { return slots_; }

private:
    static constexpr int kIndex = 3;
    static constexpr int kFresh = 4;
    T slots_[3]{};
    int back_ = 0;
    int front_ = 1;
    std::atomic<int> middle_{2};
};

}  // namespace varnox::dsp
