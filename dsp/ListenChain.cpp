#include "dsp/ListenChain.h"

#include <algorithm>
#include <cmath>

namespace varnox::dsp {
namespace {
// The detectors give about full scale for a fully modulated signal held by the AGC;
// this leaves room so that speech peaks do not clip at full volume.
constexpr float kHeadroom = 0.5f;
// The meter's averaging time.
constexpr double kMeterSeconds = 0.1;
}  // namespace

ListenChain::ListenChain(const ChainConfig& config, const ListenParams& params)
    : config_(config),
      params_(params),
      offsetHz_(std::clamp(params.offsetHz, -config.sampleRate / 2, config.sampleRate / 2)),
      agc_(params.agc),
      manualGainDb_(params.manualGainDb),
      volume_(params.volume),
      mute_(params.mute),
      swap_(params.swapIq),
      demodulator_(std::make_unique<Demodulator>(params.mode, params.passbandHz, kAudioRate)),
      shifter_(config.sampleRate),
      resampler_(config.sampleRate, kAudioRate),
      spectrum_(config.sampleRate, config.spectrumFramesPerSecond, config.fftSize),
      work_(config.maxBlock),
      channel_(resampler_.MaxOutput(config.maxBlock))
{
    params_.passbandHz = demodulator_->PassbandHz();
    params_.offsetHz = offsetHz_.load();
    agc_block_.SetEnabled(params.agc);
    agc_block_.SetManualGainDb(params.manualGainDb);
    manualGainApplied_ = params.manualGainDb;
}

ListenChain::~ListenChain()
{
    Reclaim();
    delete incoming_.exchange(nullptr);
}

void ListenChain::Reclaim()
{
    Demodulator* old = nullptr;
    while (retired_.Pop(&old, 1) == 1) delete old;
}

void ListenChain::SetOffsetHz(int hz)
{
    std::lock_guard lock(setLock_);
    const int half = config_.sampleRate / 2;
    params_.offsetHz = std::clamp(hz, -half, half);
    offsetHz_.store(params_.offsetHz, std::memory_order_relaxed);
}

void ListenChain::SetMode(Mode mode, int passbandHz)
{
    std::lock_guard lock(setLock_);
    Reclaim();
    const int width = passbandHz < 0 ? params_.passbandHz : passbandHz;
    auto* next = new Demodulator(mode, std::clamp(width, 0, MaxPassbandHz), kAudioRate);
    params_.mode = mode;
    params_.passbandHz = next->PassbandHz();
    // One the audio thread has not taken yet was never used: it can go at once.
    delete incoming_.exchange(next, std::memory_order_acq_rel);
}

void ListenChain::SetAgc(bool on)
{
    std::lock_guard lock(setLock_);
    params_.agc = on;
    agc_.store(on, std::memory_order_relaxed);
}

void ListenChain::SetManualGainDb(float db)
{
    std::lock_guard lock(setLock_);
    params_.manualGainDb = db;
    manualGainDb_.store(db, std::memory_order_relaxed);
}

void ListenChain::SetVolume(float volume)
{
    std::lock_guard lock(setLock_);
    params_.volume = std::clamp(volume, 0.0f, 1.0f);
    volume_.store(params_.volume, std::memory_order_relaxed);
}

void ListenChain::SetMute(bool mute)
{
    std::lock_guard lock(setLock_);
    params_.mute = mute;
    mute_.store(mute, std::memory_order_relaxed);
}

void ListenChain::SetSwapIq(bool swap)
{
    std::lock_guard lock(setLock_);
    params_.swapIq = swap;
    swap_.store(swap, std::memory_order_relaxed);
}

ListenParams ListenChain::Params() const
{
    std::lock_guard lock(setLock_);
    return params_;
}

const SpectrumFrame& ListenChain::LatestSpectrum()
{
    {
        std::lock_guard lock(setLock_);
        Reclaim();
    }
    return spectrum_.Latest();
}

std::size_t ListenChain::MaxAudioFrames(std::size_t iqFrames) const
{
    const std::size_t blocks = (iqFrames + config_.maxBlock - 1) / config_.maxBlock;
    return blocks * resampler_.MaxOutput(std::min(iqFrames, config_.maxBlock));
}

std::size_t ListenChain::ProcessInterleaved(const float* leftRight, std::size_t frames, std::span<float> audio)
{
    // std::complex<float> is laid out as two floats, real first: left = I, right = Q.
    return Process({reinterpret_cast<const std::complex<float>*>(leftRight), frames}, audio);
}

std::size_t ListenChain::Process(std::span<const std::complex<float>> iq, std::span<float> audio)
{
    std::size_t written = 0;
    for (std::size_t done = 0; done < iq.size(); done += config_.maxBlock) {
        const auto block = iq.subspan(done, std::min(config_.maxBlock, iq.size() - done));
        if (audio.size() - written < resampler_.MaxOutput(block.size())) break;  // no room: the caller's fault, not a crash
        written += ProcessBlock(block, audio.data() + written);
    }
    return written;
}

std::size_t ListenChain::ProcessBlock(std::span<const std::complex<float>> iq, float* audio)
{
    // Take a new demodulator if one is waiting, and give the old one back for freeing,
    // unless the way back is full (then it waits for the next block).
    if (incoming_.load(std::memory_order_acquire) && retired_.Available() < retired_.Capacity()) {
        Demodulator* next = incoming_.exchange(nullptr, std::memory_order_acq_rel);
        Demodulator* old = demodulator_.release();
        demodulator_.reset(next);
        retired_.Push(&old, 1);
    }

    const std::span<std::complex<float>> work(work_.data(), iq.size());
    std::copy(iq.begin(), iq.end(), work.begin());
    if (swap_.load(std::memory_order_relaxed)) SwapIq(work);
    dcBlocker_.process(work, work);
    spectrum_.process(work);

    const int offset = offsetHz_.load(std::memory_order_relaxed);
    if (offset != shifter_.ShiftHz()) shifter_.SetShiftHz(offset);
    shifter_.process(work, work);
    const std::size_t n = resampler_.process(work, channel_);
    const std::span<std::complex<float>> channel(channel_.data(), n);

    demodulator_->filter(channel, channel);
    if (n > 0) {
        double power = 0;
        for (const auto& s : channel) power += std::norm(s);
        power /= n;
        const double a = std::min(1.0, n / (kMeterSeconds * kAudioRate));
        meterPower_ += a * (power - meterPower_);
        signalDbfs_.store(meterPower_ > 0 ? std::max(kFloorDbfs, static_cast<float>(10 * std::log10(meterPower_)))
                                          : kFloorDbfs,
                          std::memory_order_relaxed);
    }

    agc_block_.SetEnabled(agc_.load(std::memory_order_relaxed));
    const float gainDb = manualGainDb_.load(std::memory_order_relaxed);
    if (gainDb != manualGainApplied_) {
        agc_block_.SetManualGainDb(gainDb);
        manualGainApplied_ = gainDb;
    }
    agc_block_.process(channel, channel);
    demodulator_->demodulate(channel, {audio, n});

    const float gain = mute_.load(std::memory_order_relaxed) ? 0.0f : kHeadroom * volume_.load(std::memory_order_relaxed);
    for (std::size_t i = 0; i < n; ++i) audio[i] = std::clamp(audio[i] * gain, -1.0f, 1.0f);
    return n;
}

}  // namespace varnox::dsp
