// Audio (or I/Q) to an output of the sound server: the engine fills a lock-free ring, the
// server's callback empties it, and the ring's fill sets how fast the engine's side plays.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <complex>
#include <cstring>
#include <limits>
#include <type_traits>

#include "dsp/ClockMatch.h"
#include "dsp/SpscRing.h"
#include "sound/AudioSink.h"
#include "sound/PulseStream.h"

namespace varnox {
namespace {

constexpr int kRate = 48000;
constexpr std::size_t Frames(int ms) { return static_cast<std::size_t>(kRate) * static_cast<std::size_t>(ms) / 1000; }
// What waits in our ring and what the server holds: together under 100 ms from the
// demodulator to the loudspeaker.
constexpr std::size_t kRingFrames = Frames(60);
constexpr std::size_t kServerBufferFrames = Frames(30);
constexpr std::size_t kRequestFrames = Frames(10);
// Kept in the ring beyond what the server holds when playing starts: a block of audio
// that comes up to 20 ms after the server asked for it (the engine's thread held up on a
// busy machine) is then still in time, not silence. 10 ms was not enough under load.
constexpr std::size_t kCushionFrames = Frames(20);
// A delay beyond the cushion that lasts a whole second of playing is let go: the capture
// ran ahead (a burst, or its clock a little fast) and would otherwise stay ahead. A burst
// that drains again within the second is kept: nothing is lost for a moment's jitter.
constexpr std::size_t kMaxExtraFrames = Frames(20);
constexpr std::size_t kCheckEveryFrames = Frames(1000);
// Until it plays, the server asks only once (for its whole buffer): we look again this often.
constexpr std::chrono::milliseconds kPollEvery{5};
// The fill the clock matching holds, seen just after a block went in: where it settles at
// the start, from the cushion to where a standing delay would be let go.
constexpr double kLowestLevelFrames = static_cast<double>(kCushionFrames);
constexpr double kHighestLevelFrames = static_cast<double>(kCushionFrames + kMaxExtraFrames);
// Written through the resampler in pieces of at most this many frames.
constexpr std::size_t kPieceFrames = 2048;

// Sample: float for mono audio, std::complex<float> for I/Q in stereo.
template <typename Sample>
class PulsePlayback final : public AudioSink {
    static constexpr int kChannels = std::is_same_v<Sample, float> ? 1 : 2;

public:
    PulsePlayback(std::string output, std::string clientName, const char* streamName)
        : output_(std::move(output)),
          streamName_(streamName),
          ring_(kRingFrames),
          resampler_(kChannels == 2),
          clock_(kRate, kLowestLevelFrames, kHighestLevelFrames),
          stream_(std::move(clientName), nullptr) {}

    bool Start(std::string* error) override
    {
        stream_.Stop();  // its thread has ended: what follows is the next one's from the start
        started_ = false;
        playing_ = false;
        prebuffered_ = 0;
        ring_.Clear();
        resampler_.Reset();
        resampler_.SetRatio(1);
        clock_.Reset();
        correctionPpm_ = 0;
        requestInterval_ = 10'000'000;
        PulseStream::Setup setup{};
        setup.direction = PulseStream::Direction::Playback;
        setup.device = output_;
        setup.name = streamName_;
        setup.format = {PA_SAMPLE_FLOAT32LE, kRate, kChannels};
        pa_channel_map stereo;
        pa_channel_map_init_stereo(&stereo);
        setup.channels = kChannels == 2 ? &stereo : nullptr;
        // The server starts playing once its buffer is full (prebuf): of our first audio,
        // as nothing else is written before it.
        setup.buffer.maxlength = setup.buffer.fragsize = static_cast<std::uint32_t>(-1);
        setup.buffer.tlength = setup.buffer.prebuf = static_cast<std::uint32_t>(kServerBufferFrames * sizeof(Sample));
        setup.buffer.minreq = static_cast<std::uint32_t>(kRequestFrames * sizeof(Sample));
        setup.data = &PulsePlayback::Writable;
        setup.poll = &PulsePlayback::Poll;
        setup.pollEvery = kPollEvery;
        setup.owner = this;
        return stream_.Start(setup, error);
    }

    void Stop() override { stream_.Stop(); }

    std::size_t Write(const float* audio, std::size_t n) override
    {
        const auto* in = reinterpret_cast<const Sample*>(audio);
        for (std::size_t done = 0; done < n;) {
            const std::size_t piece = std::min(kPieceFrames, n - done);
            const std::size_t made = resampler_.Process({in + done, piece}, scratch_);
            const std::size_t put = ring_.Push(scratch_, made);
            const bool playing = playing_.load(std::memory_order_acquire);
            if (playing) {
                resampler_.SetRatio(clock_.Update(Waiting(), piece));
                correctionPpm_.store(clock_.CorrectionPpm(), std::memory_order_relaxed);
            }
            // Until the output plays, what does not fit goes uncounted: nothing has been
            // heard yet that it would be missing from (see Fill).
            if (put < made && playing) return done + piece * put / std::max<std::size_t>(made, 1);  // the rest is refused
            done += piece;
        }
        return n;
    }
    int Channels() const override { return kChannels; }

    // What waits to be played, ours and the server's, less a constant: the ring changes
    // only in the server's lumps (10 ms), and which of a write and a request comes first
    // in each 10 ms changes only as the clocks slide apart (after 100 s at 100 ppm), so the
    // ring alone would show a drift as a sudden step. Meanwhile the server plays its own
    // buffer away steadily since its last request: that part is counted here too.
    // A server that is late (held up on a busy machine) plays nothing meanwhile that the
    // ring would not show: the time since counts only up to the server's usual interval.
    double Waiting() const
    {
        const std::int64_t since = Now() - lastRequest_.load(std::memory_order_acquire);
        const std::int64_t usual = requestInterval_.load(std::memory_order_relaxed);
        const double seconds = static_cast<double>(std::clamp<std::int64_t>(since, 0, usual)) * 1e-9;
        return static_cast<double>(ring_.Available()) - seconds * kRate;
    }

    // The server's thread, at each request once playing: when, and how often it asks.
    void Requested()
    {
        const std::int64_t now = Now();
        const std::int64_t interval = now - lastRequest_.load(std::memory_order_relaxed);
        if (interval > 0 && interval < 100'000'000) {
            const std::int64_t usual = requestInterval_.load(std::memory_order_relaxed);
            requestInterval_.store(usual + (interval - usual) / 16, std::memory_order_relaxed);
        }
        lastRequest_.store(now, std::memory_order_release);
    }
    static std::int64_t Now()
    {
        return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }
    double ClockCorrectionPpm() const override { return correctionPpm_.load(std::memory_order_relaxed); }
    std::uint64_t UnderrunFrames() const override { return underruns_.load(std::memory_order_relaxed); }
    std::uint64_t DroppedFrames() const override { return dropped_.load(std::memory_order_relaxed); }
    bool Failed() const override { return stream_.Failed(); }
    std::string LastError() const override { return stream_.LastError(); }
    std::string WaitingFor() const override { return stream_.WaitingFor(); }
    std::string DeviceName() const override { return stream_.DeviceName(); }
    void Interrupt() override { stream_.Interrupt(); }

private:
    // The server's thread, when it asks for audio.
    static void Writable(pa_stream* stream, std::size_t bytes, void* self)
    {
        static_cast<PulsePlayback*>(self)->Fill(stream, bytes / sizeof(Sample));
    }

    // The server's thread, until the first audio plays.
    static bool Poll(pa_stream* stream, void* self)
    {
        auto* s = static_cast<PulsePlayback*>(self);
        s->Fill(stream, pa_stream_writable_size(stream) / sizeof(Sample));
        return !s->started_;
    }

    void Fill(pa_stream* stream, std::size_t wanted)
    {
        if (wanted == 0 || wanted > kRingFrames * 16) return;  // nothing asked, or the stream is not writable
        if (!started_) return Prebuffer(stream, wanted);
        if (!playing_.load(std::memory_order_relaxed)) {
            // The server took our first buffer, and now asks again: it plays. A null sink
            // just made, or one no one records, takes its first buffer at once and then
            // sleeps out the two seconds it was set to before a stream came: the audio
            // that came meanwhile was never going to be heard, and the output starts
            // with the newest of it, neither counted as lost.
            const std::size_t most = kCushionFrames + kMaxExtraFrames;
            if (ring_.Available() > most) LetGo(ring_.Available() - most, false);
            lowest_ = std::numeric_limits<std::size_t>::max();
            played_ = 0;
            playing_.store(true, std::memory_order_release);
        }
        LetGoOfAStandingDelay();
        const std::size_t got = Put(stream, wanted);
        Requested();
        // Silence for the rest, so that the server never runs dry and stops to buffer again.
        if (got < wanted) underruns_.fetch_add(wanted - got, std::memory_order_relaxed);
        lowest_ = std::min(lowest_, ring_.Available());
        played_ += wanted;
    }

    // Nothing is written before the first audio, and then only audio: the first blocks
    // are neither silence counted as missing nor a burst that has to be let go.
    void Prebuffer(pa_stream* stream, std::size_t wanted)
    {
        const std::size_t waiting = ring_.Available();
        if (waiting < kCushionFrames + std::min(wanted, kServerBufferFrames - prebuffered_)) return;
        prebuffered_ += Put(stream, std::min(wanted, waiting - kCushionFrames));
        if (prebuffered_ < kServerBufferFrames) return;
        // An output that took its time to start (a null sink just made sleeps up to two
        // seconds first) finds the ring full: it starts with the newest audio, not a
        // standing delay for the clock matching to work off.
        const std::size_t most = kCushionFrames + kMaxExtraFrames;
        if (ring_.Available() > most) LetGo(ring_.Available() - most, false);
        lastRequest_.store(Now(), std::memory_order_release);
        started_.store(true, std::memory_order_release);
        lowest_ = std::numeric_limits<std::size_t>::max();
        played_ = 0;
    }

    void LetGoOfAStandingDelay()
    {
        if (played_ < kCheckEveryFrames) return;
        if (lowest_ != std::numeric_limits<std::size_t>::max() && lowest_ > kCushionFrames + kMaxExtraFrames)
            LetGo(lowest_ - kCushionFrames);
        lowest_ = std::numeric_limits<std::size_t>::max();
        played_ = 0;
    }

    // The oldest `excess` frames go, counted unless the output has not played yet.
    void LetGo(std::size_t excess, bool counted = true)
    {
        Sample scratch[256];
        if (counted) dropped_.fetch_add(excess, std::memory_order_relaxed);
        while (excess > 0) {
            const std::size_t n = ring_.Pop(scratch, std::min(excess, std::size(scratch)));
            if (n == 0) break;
            excess -= n;
        }
    }

    // Writes `frames` into the server, from the ring and silence after it; returns how
    // many came from the ring.
    std::size_t Put(pa_stream* stream, std::size_t frames)
    {
        std::size_t fromRing = 0;
        while (frames > 0) {
            void* data = nullptr;
            std::size_t bytes = frames * sizeof(Sample);
            if (pa_stream_begin_write(stream, &data, &bytes) < 0 || !data || bytes < sizeof(Sample)) break;
            const std::size_t n = bytes / sizeof(Sample);
            auto* out = static_cast<Sample*>(data);
            const std::size_t got = ring_.Pop(out, n);
            if (got < n) std::memset(static_cast<void*>(out + got), 0, (n - got) * sizeof(Sample));
            pa_stream_write(stream, data, n * sizeof(Sample), nullptr, 0, PA_SEEK_RELATIVE);
            fromRing += got;
            frames -= n;
        }
        return fromRing;
    }

    const std::string output_;
    const char* const streamName_;
    dsp::SpscRing<Sample> ring_;
    // The engine's thread only (and Start).
    dsp::NudgedResampler resampler_;
    dsp::ClockMatch clock_;
    Sample scratch_[kPieceFrames + kPieceFrames / 256 + 4];
    std::atomic<double> correctionPpm_{0};
    std::atomic<std::int64_t> lastRequest_{0};  // when the server last took audio, on the steady clock
    std::atomic<std::int64_t> requestInterval_{10'000'000};  // how often it takes audio, in ns
    std::atomic<std::uint64_t> underruns_{0};
    std::atomic<std::uint64_t> dropped_{0};
    // Playing: set by the server's thread, read by the engine's, which matches the clocks
    // only from then on (the first audio waits in the ring until there is enough of it).
    std::atomic<bool> started_{false};
    // The server asked for more after taking the first buffer: it plays. Set by the
    // server's thread, read by the engine's, which matches the clocks and counts what it
    // cannot write only from then on.
    std::atomic<bool> playing_{false};
    // The server's thread only (and Start, before that thread runs).
    std::size_t prebuffered_ = 0;
    std::size_t lowest_ = 0;  // the least audio left in the ring after a request, this second
    std::size_t played_ = 0;  // asked for since the last check
    PulseStream stream_;  // last: it stops, and its callbacks end, before the ring goes
};

}  // namespace

std::unique_ptr<AudioSink> OpenPulseAudioSink(const std::string& output, const std::string& clientName,
                                              const char* streamName)
{
    return std::make_unique<PulsePlayback<float>>(output, clientName, streamName);
}

std::unique_ptr<AudioSink> OpenPulseIqSink(const std::string& output, const std::string& clientName,
                                           const char* streamName)
{
    return std::make_unique<PulsePlayback<std::complex<float>>>(output, clientName, streamName);
}

}  // namespace varnox
