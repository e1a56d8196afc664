/*
 * Copies a requested stretch of the passing samples into a preallocated slot, over as many runs as
 * it takes. Ask publishes a request, Process picks it up at its next run and publishes the slot
 * once full. Take compares tickets to tell whether the front slot answers its request.
 */
#include "dsp/IqCapture.h"

#include <algorithm>

namespace varnox::dsp {

IqCapture::IqCapture(std::size_t maxFrames) : maxFrames_(maxFrames)
{
    for (Captured* slot = captures_.Slots(); slot != captures_.Slots() + 3; ++slot)
        slot->iq.resize(maxFrames_);
}

std::size_t IqCapture::Process(std::span<const Complex> in, std::span<Complex> out)
{
    // A new ask abandons a half-filled capture; one for zero frames publishes nothing.
    if (asks_.Update()) {
        asked_ = asks_.Front();
        filling_ = asked_.frames > 0;
        filled_ = 0;
    }
    const std::uint64_t begin = at_;
    const std::uint64_t end = at_ + in.size();
    if (filling_) {
        Captured& capture = captures_.Back();
        if (filled_ == 0)
            capture.from = std::max(asked_.from, begin);  // a start already gone: from here
        const std::uint64_t next = capture.from + filled_;
        if (next < end) {
            // With next at 1000 and a run covering 900 to 1411, up to 412 samples are copied,
            // starting 100 in.
            const std::size_t n = std::min<std::size_t>(end - next, asked_.frames - filled_);
            std::copy_n(in.begin() + static_cast<std::ptrdiff_t>(next - begin), n, capture.iq.begin() + filled_);
            filled_ += n;
        }
        if (filled_ == asked_.frames) {
            capture.ticket = asked_.ticket;
            capture.frames = asked_.frames;
            captures_.Publish();
            filling_ = false;
        }
    }
    if (out.data() != in.data())
        std::copy(in.begin(), in.end(), out.begin());
    at_ = end;
    position_.store(end, std::memory_order_release);
    return in.size();
}

void IqCapture::Ask(std::uint64_t ticket, std::uint64_t from, std::size_t frames)
{
    // Clamped to the slot's size, since Process copies without checking it.
    asks_.Back() = {ticket, from, std::min(frames, maxFrames_)};
    asks_.Publish();
}

bool IqCapture::Take(std::uint64_t ticket, std::vector<Complex>& iq, std::uint64_t* from)
{
    captures_.Update();
    const Captured& capture = captures_.Front();
    // Slots not yet filled carry ticket 0, so 0 must never match.
    if (capture.ticket != ticket || ticket == 0)
        return false;
    iq.assign(capture.iq.begin(), capture.iq.begin() + static_cast<std::ptrdiff_t>(capture.frames));
    if (from != nullptr)
        *from = capture.from;
    return true;
}

}  // namespace varnox::dsp
