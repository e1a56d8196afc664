// Audio to an output of the sound server: the engine fills a lock-free ring, the server's callback empties it.
#include <algorithm>
#include <atomic>
#include <cstring>
#include <limits>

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

class PulseAudioSink final : public AudioSink {
public:
    PulseAudioSink(std::string output, std::string clientName)
        : output_(std::move(output)), ring_(kRingFrames), stream_(std::move(clientName), nullptr) {}

    bool Start(std::string* error) override
    {
        stream_.Stop();  // its thread has ended: what follows is the next one's from the start
        started_ = false;
        prebuffered_ = 0;
        ring_.Clear();
        PulseStream::Setup setup{};
        setup.direction = PulseStream::Direction::Playback;
        setup.device = output_;
        setup.name = "Listening";
        setup.format = {PA_SAMPLE_FLOAT32LE, kRate, 1};
        setup.channels = nullptr;
        // The server starts playing once its buffer is full (prebuf): of our first audio,
        // as nothing else is written before it.
        setup.buffer.maxlength = setup.buffer.fragsize = static_cast<std::uint32_t>(-1);
        setup.buffer.tlength = setup.buffer.prebuf = static_cast<std::uint32_t>(kServerBufferFrames * sizeof(float));
        setup.buffer.minreq = static_cast<std::uint32_t>(kRequestFrames * sizeof(float));
        setup.data = &PulseAudioSink::Writable;
        setup.poll = &PulseAudioSink::Poll;
        setup.pollEvery = kPollEvery;
        setup.owner = this;
        return stream_.Start(setup, error);
    }

    void Stop() override { stream_.Stop(); }

    std::size_t Write(const float* audio, std::size_t n) override { return ring_.Push(audio, n); }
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
        static_cast<PulseAudioSink*>(self)->Fill(stream, bytes / sizeof(float));
    }

    // The server's thread, until the first audio plays.
    static bool Poll(pa_stream* stream, void* self)
    {
        auto* s = static_cast<PulseAudioSink*>(self);
        s->Fill(stream, pa_stream_writable_size(stream) / sizeof(float));
        return !s->started_;
    }

    void Fill(pa_stream* stream, std::size_t wanted)
    {
        if (wanted == 0 || wanted > kRingFrames * 16) return;  // nothing asked, or the stream is not writable
        if (!started_) return Prebuffer(stream, wanted);
        LetGoOfAStandingDelay();
        const std::size_t got = Put(stream, wanted);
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
        started_ = true;
        lowest_ = std::numeric_limits<std::size_t>::max();
        played_ = 0;
    }

    void LetGoOfAStandingDelay()
    {
        if (played_ < kCheckEveryFrames) return;
        if (lowest_ != std::numeric_limits<std::size_t>::max() && lowest_ > kCushionFrames + kMaxExtraFrames) {
            float scratch[256];
            std::size_t excess = lowest_ - kCushionFrames;
            dropped_.fetch_add(excess, std::memory_order_relaxed);
            while (excess > 0) {
                const std::size_t n = ring_.Pop(scratch, std::min(excess, std::size(scratch)));
                if (n == 0) break;
                excess -= n;
            }
        }
        lowest_ = std::numeric_limits<std::size_t>::max();
        played_ = 0;
    }

    // Writes `frames` into the server, from the ring and silence after it; returns how
    // many came from the ring.
    std::size_t Put(pa_stream* stream, std::size_t frames)
    {
        std::size_t fromRing = 0;
        while (frames > 0) {
            void* data = nullptr;
            std::size_t bytes = frames * sizeof(float);
            if (pa_stream_begin_write(stream, &data, &bytes) < 0 || !data || bytes < sizeof(float)) break;
            const std::size_t n = bytes / sizeof(float);
            auto* out = static_cast<float*>(data);
            const std::size_t got = ring_.Pop(out, n);
            if (got < n) std::memset(out + got, 0, (n - got) * sizeof(float));
            pa_stream_write(stream, data, n * sizeof(float), nullptr, 0, PA_SEEK_RELATIVE);
            fromRing += got;
            frames -= n;
        }
        return fromRing;
    }

    const std::string output_;
    dsp::SpscRing<float> ring_;
    std::atomic<std::uint64_t> underruns_{0};
    std::atomic<std::uint64_t> dropped_{0};
    // The server's thread only (and Start, before that thread runs).
    bool started_ = false;
    std::size_t prebuffered_ = 0;
    std::size_t lowest_ = 0;  // the least audio left in the ring after a request, this second
    std::size_t played_ = 0;  // asked for since the last check
    PulseStream stream_;  // last: it stops, and its callbacks end, before the ring goes
};

}  // namespace

std::unique_ptr<AudioSink> OpenPulseAudioSink(const std::string& output, const std::string& clientName)
{
    return std::make_unique<PulseAudioSink>(output, clientName);
}

}  // namespace varnox
