// The I/Q at one point of the chain, counted from the chain's start, and a stretch of it captured from a position on: a sweep of the band sees only what came after its tuning settled.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "dsp/Block.h"
#include "dsp/TripleBuffer.h"

namespace varnox::dsp {

// A pass-through that counts every sample it passes (its position) and, when asked, copies
// `frames` of them from a position on. The audio thread calls Process; one other thread
// (the window's) reads the position, asks and takes. Asks and captures go through triple
// buffers made at the start, so the audio side never waits or allocates: a new ask
// replaces one not yet met, and a capture waits whole until it is taken or replaced.
class IqCapture final : public IqBlock {
public:
    explicit IqCapture(std::size_t maxFrames);

    std::size_t Process(std::span<const Complex> in, std::span<Complex> out) override;

    // Any thread: how many samples have passed.
    std::uint64_t Position() const { return position_.load(std::memory_order_acquire); }
    std::size_t MaxFrames() const { return maxFrames_; }

    // The asking thread. `frames` (up to MaxFrames) from position `from` on, or from the
    // position the ask is first seen at when that is later; `ticket` names it.
    void Ask(std::uint64_t ticket, std::uint64_t from, std::size_t frames);
    // The capture of that ticket once all of it has passed: its samples into `iq`, and
    // where it began into `*from`. False until then, and for a ticket replaced since.
    bool Take(std::uint64_t ticket, std::vector<Complex>& iq, std::uint64_t* from = nullptr);

private:
    struct Asked {
        std::uint64_t ticket = 0;
        std::uint64_t from = 0;
        std::size_t frames = 0;
    };
    struct Captured {
        std::uint64_t ticket = 0;
        std::uint64_t from = 0;
        std::size_t frames = 0;
        std::vector<Complex> iq;
    };

    const std::size_t maxFrames_;
    TripleBuffer<Asked> asks_;
    TripleBuffer<Captured> captures_;
    // The audio thread's.
    Asked asked_;
    bool filling_ = false;
    std::size_t filled_ = 0;
    std::uint64_t at_ = 0;
    std::atomic<std::uint64_t> position_{0};
};

}  // namespace varnox::dsp
