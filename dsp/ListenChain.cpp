#include "dsp/ListenChain.h"

#include <algorithm>

namespace varnox::dsp {

namespace {

int InsideBand(int hz, int sampleRate) { return std::clamp(hz, -sampleRate / 2, sampleRate / 2); }

ReceiverConfig ReceiverOf(const ChainConfig& config, bool first)
{
    return {.sampleRate = config.sampleRate,
            .maxBlock = config.maxBlock,
            .channelRate = ListenChain::kAudioRate,
            .recording = first,
            .audioOut = first ? config.audioOut : true};
}

}  // namespace

ListenChain::ListenChain(const ChainConfig& config, const ListenSettings& settings, int dialFromLoHz)
    : config_(config),
      mirror_(config.sampleRate, config.maxBlock),
      blanker_(config.sampleRate),
      iqOut_(config.iqOut, config.sampleRate, config.maxBlock, iqOutShiftHz_),
      spectrum_(config.sampleRate, config.spectrumFramesPerSecond, config.fftSize),
      capture_(static_cast<std::size_t>(config.sampleRate) * static_cast<std::size_t>(config.captureMs) / 1000),
      first_(ReceiverOf(config, true), settings, dialFromLoHz),
      work_(config.maxBlock)
{
    Wire();
    ConfigureAll(atInputRate_, settings);
    const std::size_t most = first_.MaxOutput(config.maxBlock);
    for (int i = 0; i < std::clamp(config.sides, 0, kMaxSides); ++i) {
        auto side = std::make_unique<SideReceiver>();
        side->chain = std::make_unique<ReceiverChain>(ReceiverOf(config, false), settings, 0);
        side->audio.resize(most);
        // Room for what one run gives and what the runs before left over.
        side->queue.resize(3 * most);
        sides_.push_back(std::move(side));
    }
}

// The one place the chain is put together: a new block is a member above and a line here.
void ListenChain::Wire()
{
    // At the I/Q's rate: a block that must see the whole band goes before the shift. The
    // mirror correction takes the raw I/Q (its errors are the receiver's); the blanker
    // works where an impulse is still a few samples long, before any filter. Other programs
    // get the I/Q as it is then, the whole band, before the shift to the dial. The capture
    // takes what the spectrum shows, for a sweep of the band. Each receiver then shifts
    // its own dial to 0 Hz (ReceiverChain).
    atInputRate_ = {&swap_, &dcRemoval_, &mirror_, &blanker_, &iqOut_, &spectrum_, &capture_};
}

ListenChain::~ListenChain() = default;

template <typename Stage>
void ListenChain::ConfigureAll(const Stage& stage, const ListenSettings& settings)
{
    for (auto* block : stage)
        block->Configure(settings);
}

void ListenChain::SetDialFromLocalOscillatorHz(int hz) { first_.SetDialFromLocalOscillatorHz(hz); }

void ListenChain::ApplySettings(const ListenSettings& settings) { first_.ApplySettings(settings); }

ListenSettings ListenChain::Settings() const { return first_.Settings(); }

const SpectrumFrame& ListenChain::LatestSpectrum()
{
    first_.Reclaim();
    for (auto& side : sides_)
        side->chain->Reclaim();
    return spectrum_.Latest();
}

std::size_t ListenChain::MaxAudioFrames(std::size_t iqFrames) const
{
    const std::size_t runs = (iqFrames + config_.maxBlock - 1) / config_.maxBlock;
    return runs * first_.MaxOutput(std::min(iqFrames, config_.maxBlock));
}

std::size_t ListenChain::ProcessInterleaved(const float* leftRight, std::size_t frames, std::span<float> audio)
{
    // std::complex<float> is laid out as two floats, real first: left = I, right = Q.
    return Process({reinterpret_cast<const std::complex<float>*>(leftRight), frames}, audio);
}

void ListenChain::SetIqOutShiftHz(int hz)
{
    iqOutShiftHz_.store(InsideBand(hz, config_.sampleRate), std::memory_order_relaxed);
}

void ListenChain::SetSideActive(int index, bool on) { sides_.at(static_cast<std::size_t>(index))->on.store(on); }

bool ListenChain::SideActive(int index) const { return sides_.at(static_cast<std::size_t>(index))->on.load(); }

void ListenChain::SetSideMixed(int index, bool mixed)
{
    sides_.at(static_cast<std::size_t>(index))->mixed.store(mixed);
}

std::span<const float> ListenChain::SideAudio(int index) const
{
    const SideReceiver& side = *sides_[static_cast<std::size_t>(index)];
    return side.wasOn && !side.heardMixed ? side.chain->AudioOut() : std::span<const float>();
}

std::size_t ListenChain::Process(std::span<const std::complex<float>> iq, std::span<float> audio)
{
    iqOut_.Begin();
    first_.BeginGathering();
    for (auto& side : sides_)
        side->chain->BeginGathering();
    std::size_t written = 0;
    for (std::size_t done = 0; done < iq.size(); done += config_.maxBlock) {
        const auto run = iq.subspan(done, std::min(config_.maxBlock, iq.size() - done));
        if (audio.size() - written < first_.MaxOutput(run.size()))
            break;  // no room: the caller's fault, not a crash
        written += ProcessRun(run, audio.data() + written);
    }
    return written;
}

std::size_t ListenChain::ProcessRun(std::span<const std::complex<float>> iq, float* audio)
{
    if (const ListenSettings* settings = first_.Begin())
        ConfigureAll(atInputRate_, *settings);

    const std::span<std::complex<float>> work(work_.data(), iq.size());
    std::copy(iq.begin(), iq.end(), work.begin());
    for (IqBlock* block : atInputRate_)
        block->Process(work, work);

    // The side receivers first: the first receiver, the last to take the band, shifts it
    // where it lies.
    for (auto& side : sides_)
        RunSide(*side, work);
    const std::size_t frames = first_.RunOver(work, audio);
    for (auto& side : sides_)
        MixSide(*side, audio, frames);
    return frames;
}

void ListenChain::RunSide(SideReceiver& side, std::span<const Complex> band)
{
    const bool on = side.on.load(std::memory_order_relaxed);
    const bool mixed = side.mixed.load(std::memory_order_relaxed);
    // Turned on, or moved between the mix and its own output: it starts from an empty queue.
    if (on && (!side.wasOn || mixed != side.heardMixed))
        side.queued = 0;
    side.wasOn = on;
    side.heardMixed = mixed;
    if (!on)
        return;
    side.chain->Begin();
    side.made = side.chain->Run(band, side.audio.data());
}

void ListenChain::MixSide(SideReceiver& side, float* audio, std::size_t frames)
{
    if (!side.wasOn || !side.heardMixed)
        return;
    const std::size_t made = side.made;
    // A queue that would overflow (it cannot while the rates agree) drops its oldest.
    if (side.queued + made > side.queue.size()) {
        const std::size_t drop = side.queued + made - side.queue.size();
        std::copy(side.queue.begin() + static_cast<long>(drop), side.queue.begin() + static_cast<long>(side.queued),
                  side.queue.begin());
        side.queued -= drop;
    }
    std::copy_n(side.audio.data(), made, side.queue.begin() + static_cast<long>(side.queued));
    side.queued += made;
    const std::size_t take = std::min(side.queued, frames);
    const float gain = side.chain->AudioOutGain();
    for (std::size_t i = 0; i < take; ++i)
        audio[i] += gain * side.queue[i];
    std::copy(side.queue.begin() + static_cast<long>(take), side.queue.begin() + static_cast<long>(side.queued),
              side.queue.begin());
    side.queued -= take;
}

}  // namespace varnox::dsp
