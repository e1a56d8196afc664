// The listening engine's outputs to other programs: opened beside the listener's output,
// fed after each block, and never a reason for listening to stop.
#include "sound/ListenEngine.h"

#include <algorithm>

namespace varnox {

// The engine's thread, once the listener's output runs and before the input starts (the
// input is told these outputs' monitors too, never to be heard).
void ListenEngine::OpenOutputs()
{
    for (Extra* extra : extras_) {
        if (!extra->sink) continue;
        std::string error;
        const bool ok = extra->sink->Start(&error);
        extra->running.store(ok, std::memory_order_release);
        std::lock_guard lock(control_);
        extra->error = ok ? "" : error;
    }
}

void ListenEngine::StopOutputs()
{
    for (Extra* extra : extras_) {
        if (!extra->sink) continue;
        extra->sink->Stop();
        extra->running.store(false, std::memory_order_release);
    }
}

std::vector<std::string> ListenEngine::OwnOutputs() const
{
    std::vector<std::string> outputs{sink_->DeviceName()};
    for (const Extra* extra : extras_)
        if (extra->sink && extra->running.load(std::memory_order_acquire)) outputs.push_back(extra->sink->DeviceName());
    return outputs;
}

// After each block (`frames` of the listener's audio): what the chain gathered for other programs goes out. Nothing here
// waits, until an output fails: then it is stopped and said, once.
void ListenEngine::FeedOutputs(std::size_t frames)
{
    const std::span<const float> audio = chain_->AudioOut();
    const std::span<const dsp::Complex> iq = chain_->IqOut();
    Feed(audioOut_, audio.data(), audio.size());
    Feed(iqOut_, reinterpret_cast<const float*>(iq.data()), iq.size());
    // A side receiver's own output plays on while it is off, or the sweep holds the audio:
    // silence, as long as the first receiver's audio, so the device keeps its clock.
    const bool held = audioHeld_.load(std::memory_order_relaxed);
    for (std::size_t i = 0; i < sides_.size(); ++i) {
        const std::span<const float> own = chain_->SideAudio(static_cast<int>(i));
        if (!own.empty() && !held)
            Feed(sides_[i]->out, own.data(), own.size());
        else
            Feed(sides_[i]->out, silence_.data(), std::min(frames, silence_.size()));
    }
}

void ListenEngine::Feed(Extra& extra, const float* data, std::size_t frames)
{
    if (!extra.running.load(std::memory_order_relaxed)) return;
    if (extra.sink->Failed()) {
        extra.running.store(false, std::memory_order_release);
        extra.sink->Stop();
        std::lock_guard lock(control_);
        extra.error = extra.sink->LastError();
        return;
    }
    const std::size_t taken = extra.sink->Write(data, frames);
    if (taken < frames) extra.dropped.fetch_add(frames - taken, std::memory_order_relaxed);
}

// Under control_.
OutputStatus ListenEngine::StatusOf(const Extra& extra)
{
    OutputStatus s;
    s.asked = extra.sink != nullptr;
    s.running = extra.running.load(std::memory_order_acquire);
    s.error = extra.error;
    if (extra.sink) {
        s.droppedFrames = extra.dropped.load(std::memory_order_relaxed) + extra.sink->DroppedFrames();
        s.underrunFrames = extra.sink->UnderrunFrames();
    }
    return s;
}

void ListenEngine::SetIqOutShiftHz(int hz)
{
    std::lock_guard lock(control_);
    iqOutShiftHz_ = hz;
    if (chain_) chain_->SetIqOutShiftHz(hz);
}

void ListenEngine::SetAudioOutGain(float gain)
{
    std::lock_guard lock(control_);
    audioOutGain_ = gain;
    if (chain_) chain_->SetAudioOutGain(gain);
}

}  // namespace varnox
