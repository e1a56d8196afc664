// A fixed-size single-producer single-consumer ring: one thread writes, one reads, neither waits.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <memory>

namespace varnox::dsp {

// The capacity is fixed when the ring is made, so pushing and popping never allocate:
// the capture callback and the playback callback may both use it. A full ring takes
// what fits and says how much; the caller counts the rest as lost.
template <typename T>
class SpscRing {
public:
    explicit SpscRing(std::size_t capacity) : size_(capacity + 1), data_(new T[capacity + 1]()) {}
    SpscRing(const SpscRing&) = delete;
    SpscRing& operator=(const SpscRing&) = delete;

    std::size_t Capacity() const { return size_ - 1; }

    // Producer: copies up to n items in, returns how many went in.
    std::size_t Push(const T* items, std::size_t n)
    {
        const std::size_t head = head_.load(std::memory_order_relaxed);
        const std::size_t tail = tail_.load(std::memory_order_acquire);
        const std::size_t free = (tail + size_ - head - 1) % size_;
        n = std::min(n, free);
        const std::size_t first = std::min(n, size_ - head);
        std::copy_n(items, first, data_.get() + head);
        if (n > first) std::copy_n(items + first, n - first, data_.get());
        head_.store((head + n) % size_, std::memory_order_release);
        return n;
    }

    // Consumer: copies up to n items out, returns how many came out.
    std::size_t Pop(T* items, std::size_t n)
    {
        const std::size_t tail = tail_.load(std::memory_order_relaxed);
        const std::size_t head = head_.load(std::memory_order_acquire);
        const std::size_t used = (head + size_ - tail) % size_;
        n = std::min(n, used);
        const std::size_t first = std::min(n, size_ - tail);
        std::copy_n(data_.get() + tail, first, items);
        if (n > first) std::copy_n(data_.get(), n - first, items + first);
        tail_.store((tail + n) % size_, std::memory_order_release);
        return n;
    }

    // Either side: an estimate, exact when the other side is idle.
    std::size_t Available() const
    {
        const std::size_t head = head_.load(std::memory_order_acquire);
        const std::size_t tail = tail_.load(std::memory_order_acquire);
        return (head + size_ - tail) % size_;
    }

    // Consumer only, or when both sides are idle.
    void Clear() { tail_.store(head_.load(std::memory_order_acquire), std::memory_order_release); }

private:
    const std::size_t size_;
    std::unique_ptr<T[]> data_;
    // Apart, so that the two threads do not fight over one cache line.
    alignas(64) std::atomic<std::size_t> head_{0};
    alignas(64) std::atomic<std::size_t> tail_{0};
};

}  // namespace varnox::dsp
