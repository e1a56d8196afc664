#include "dsp/ReceiverChain.h"

#include <algorithm>

namespace varnox::dsp {

namespace {

int InsideBand(int hz, int sampleRate) { return std::clamp(hz, -sampleRate / 2, sampleRate / 2); }

}  // namespace

ReceiverChain::ReceiverChain(const ReceiverConfig& config, const ListenSettings& settings, int dialFromLoHz)
    : config_(config),
      settings_(settings),
      handedOver_(settings),
      dialHz_(InsideBand(dialFromLoHz, config.sampleRate)),
      mode_(settings.mode, settings.passbandHz, config.channelRate),
      dialShift_(config.sampleRate, dialHz_),
      resampler_(config.sampleRate, config.channelRate),
      channelFilter_(mode_),
      meter_(config.channelRate),
      squelch_(config.channelRate),
      gain_(config.channelRate),
      detector_(mode_, config.channelRate),
      notch_(config.channelRate),
      noiseReduction_(config.channelRate),
      recordingTap_(config.recording ? resampler_.MaxOutput(config.maxBlock) : 0),
      audioOut_(config.audioOut, 2 * resampler_.MaxOutput(config.maxBlock), audioOutGain_),
      shifted_(config.maxBlock),
      channel_(resampler_.MaxOutput(config.maxBlock))
{
    // On the channel, the dial at 0 Hz: what is measured reads the passband alone, before
    // the AGC makes every station alike.
    onChannel_ = {&channelFilter_, &meter_, &squelch_.Level(), &gain_};
    // On the audio, after the detector: whistles out, then the hiss, then the gate; a
    // recording and other programs take what the listener would hear before the volume
    // and mute.
    onAudio_ = {&notch_, &noiseReduction_, &squelch_.Gate()};
    if (config.recording)
        onAudio_.push_back(&recordingTap_);
    if (config.audioOut)
        onAudio_.push_back(&audioOut_);
    onAudio_.push_back(&level_);
    Configure(settings);
}

void ReceiverChain::Configure(const ListenSettings& settings)
{
    for (IqBlock* block : onChannel_)
        block->Configure(settings);
    detector_.Configure(settings);
    for (AudioBlock* block : onAudio_)
        block->Configure(settings);
}

void ReceiverChain::SetDialFromLocalOscillatorHz(int hz)
{
    dialHz_.store(InsideBand(hz, config_.sampleRate), std::memory_order_relaxed);
}

void ReceiverChain::ApplySettings(const ListenSettings& settings)
{
    std::lock_guard lock(setLock_);
    settings_ = settings;
    mode_.Set(settings.mode, settings.passbandHz);
    handedOver_.Back() = settings;
    handedOver_.Publish();
}

ListenSettings ReceiverChain::Settings() const
{
    std::lock_guard lock(setLock_);
    return settings_;
}

void ReceiverChain::Reclaim()
{
    std::lock_guard lock(setLock_);
    mode_.Reclaim();
}

const ListenSettings* ReceiverChain::Begin()
{
    mode_.Take();
    if (!handedOver_.Update())
        return nullptr;
    const ListenSettings& settings = handedOver_.Front();
    Configure(settings);
    return &settings;
}

std::size_t ReceiverChain::Run(std::span<const Complex> band, float* audio)
{
    // The band is shared by every receiver: the shift writes a copy of its own.
    const std::span<Complex> shifted(shifted_.data(), band.size());
    dialShift_.Process(band, shifted);
    return FromShifted(shifted, audio);
}

std::size_t ReceiverChain::RunOver(std::span<Complex> band, float* audio)
{
    // In place: one buffer less in the cache at 192 kHz.
    dialShift_.Process(band, band);
    return FromShifted(band, audio);
}

std::size_t ReceiverChain::FromShifted(std::span<Complex> shifted, float* audio)
{
    const std::span<Complex> channel(channel_.data(), resampler_.Process(shifted, channel_));
    for (IqBlock* block : onChannel_)
        block->Process(channel, channel);

    const std::span<float> out(audio, detector_.Process(channel, {audio, channel.size()}));
    for (AudioBlock* block : onAudio_)
        block->Process(out, out);
    return out.size();
}

}  // namespace varnox::dsp
