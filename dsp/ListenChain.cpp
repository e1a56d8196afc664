#include "dsp/ListenChain.h"

#include <algorithm>

namespace varnox::dsp {

namespace {

int InsideBand(int hz, int sampleRate) { return std::clamp(hz, -sampleRate / 2, sampleRate / 2); }

}  // namespace

ListenChain::ListenChain(const ChainConfig& config, const ListenSettings& settings, int dialFromLoHz)
    : config_(config),
      settings_(settings),
      handedOver_(settings),
      dialHz_(InsideBand(dialFromLoHz, config.sampleRate)),
      mode_(settings.mode, settings.passbandHz, kAudioRate),
      mirror_(config.sampleRate, config.maxBlock),
      blanker_(config.sampleRate),
      iqOut_(config.iqOut, config.sampleRate, config.maxBlock, iqOutShiftHz_),
      spectrum_(config.sampleRate, config.spectrumFramesPerSecond, config.fftSize),
      capture_(static_cast<std::size_t>(config.sampleRate) * static_cast<std::size_t>(config.captureMs) / 1000),
      dialShift_(config.sampleRate, dialHz_),
      resampler_(config.sampleRate, kAudioRate),
      channelFilter_(mode_),
      meter_(kAudioRate),
      squelch_(kAudioRate),
      gain_(kAudioRate),
      detector_(mode_, kAudioRate),
      notch_(kAudioRate),
      noiseReduction_(kAudioRate),
      recordingTap_(resampler_.MaxOutput(config.maxBlock)),
      audioOut_(config.audioOut, 2 * resampler_.MaxOutput(config.maxBlock), audioOutGain_),
      work_(config.maxBlock),
      channel_(resampler_.MaxOutput(config.maxBlock))
{
    Wire();
    handedOver_.Update();
    const ListenSettings& first = handedOver_.Front();
    ConfigureAll(atInputRate_, first);
    ConfigureAll(onChannel_, first);
    detector_.Configure(first);
    ConfigureAll(onAudio_, first);
}

// The one place the chain is put together: a new block is a member above and a line here.
void ListenChain::Wire()
{
    // At the I/Q's rate: a block that must see the whole band goes before the shift. The
    // mirror correction takes the raw I/Q (its errors are the receiver's); the blanker
    // works where an impulse is still a few samples long, before any filter. Other programs
    // get the I/Q as it is then, the whole band, before the shift to the dial. The capture
    // takes what the spectrum shows, for a sweep of the band.
    atInputRate_ = {&swap_, &dcRemoval_, &mirror_, &blanker_, &iqOut_, &spectrum_, &capture_, &dialShift_};
    // On the 48 kHz channel, the dial at 0 Hz: what is measured reads the passband alone,
    // before the AGC makes every station alike.
    onChannel_ = {&channelFilter_, &meter_, &squelch_.Level(), &gain_};
    // On the audio, after the detector: whistles out, then the hiss, then the gate; a
    // recording and other programs take what the listener would hear before the volume
    // and mute.
    onAudio_ = {&notch_, &noiseReduction_, &squelch_.Gate(), &recordingTap_, &audioOut_, &level_};
}

ListenChain::~ListenChain() = default;

template <typename Stage>
void ListenChain::ConfigureAll(const Stage& stage, const ListenSettings& settings)
{
    for (auto* block : stage)
        block->Configure(settings);
}

void ListenChain::SetDialFromLocalOscillatorHz(int hz)
{
    dialHz_.store(InsideBand(hz, config_.sampleRate), std::memory_order_relaxed);
}

void ListenChain::ApplySettings(const ListenSettings& settings)
{
    std::lock_guard lock(setLock_);
    settings_ = settings;
    mode_.Set(settings.mode, settings.passbandHz);
    handedOver_.Back() = settings;
    handedOver_.Publish();
}

ListenSettings ListenChain::Settings() const
{
    std::lock_guard lock(setLock_);
    return settings_;
}

const SpectrumFrame& ListenChain::LatestSpectrum()
{
    {
        std::lock_guard lock(setLock_);
        mode_.Reclaim();
    }
    return spectrum_.Latest();
}

std::size_t ListenChain::MaxAudioFrames(std::size_t iqFrames) const
{
    const std::size_t runs = (iqFrames + config_.maxBlock - 1) / config_.maxBlock;
    return runs * resampler_.MaxOutput(std::min(iqFrames, config_.maxBlock));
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

std::size_t ListenChain::Process(std::span<const std::complex<float>> iq, std::span<float> audio)
{
    iqOut_.Begin();
    audioOut_.Begin();
    std::size_t written = 0;
    for (std::size_t done = 0; done < iq.size(); done += config_.maxBlock) {
        const auto run = iq.subspan(done, std::min(config_.maxBlock, iq.size() - done));
        if (audio.size() - written < resampler_.MaxOutput(run.size()))
            break;  // no room: the caller's fault, not a crash
        written += ProcessRun(run, audio.data() + written);
    }
    return written;
}

std::size_t ListenChain::ProcessRun(std::span<const std::complex<float>> iq, float* audio)
{
    mode_.Take();
    if (handedOver_.Update()) {
        const ListenSettings& settings = handedOver_.Front();
        ConfigureAll(atInputRate_, settings);
        ConfigureAll(onChannel_, settings);
        detector_.Configure(settings);
        ConfigureAll(onAudio_, settings);
    }

    const std::span<std::complex<float>> work(work_.data(), iq.size());
    std::copy(iq.begin(), iq.end(), work.begin());
    for (IqBlock* block : atInputRate_)
        block->Process(work, work);

    const std::span<std::complex<float>> channel(channel_.data(), resampler_.Process(work, channel_));
    for (IqBlock* block : onChannel_)
        block->Process(channel, channel);

    const std::span<float> out(audio, detector_.Process(channel, {audio, channel.size()}));
    for (AudioBlock* block : onAudio_)
        block->Process(out, out);
    return out.size();
}

}  // namespace varnox::dsp
