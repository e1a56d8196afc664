// The listening engine's side of a sweep of the band: the chain's capture, from the window's thread.
#include "sound/ListenEngine.h"

namespace varnox {

std::uint64_t ListenEngine::IqPosition() const
{
    std::lock_guard lock(control_);
    return chain_ ? chain_->Capture().Position() : 0;
}

std::size_t ListenEngine::MaxIqCapture() const
{
    std::lock_guard lock(control_);
    return chain_ ? chain_->Capture().MaxFrames() : 0;
}

void ListenEngine::AskIq(std::uint64_t ticket, std::uint64_t from, std::size_t frames)
{
    std::lock_guard lock(control_);
    if (chain_)
        chain_->Capture().Ask(ticket, from, frames);
}

bool ListenEngine::TakeIq(std::uint64_t ticket, std::vector<std::complex<float>>& iq)
{
    std::lock_guard lock(control_);
    return chain_ && chain_->Capture().Take(ticket, iq);
}

}  // namespace varnox
