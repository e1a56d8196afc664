// Audio to an output of the sound server: the engine fills a lock-free ring, the server's callback empties it.
#include <algorithm>
#include <atomic>
#include <cstring>

#include "dsp/SpscRing.h"
#include "sound/AudioSink.h"
#include "sound/PulseStream.h"

namespace varnox {
namespace {

constexpr int kRate = 48000;
// What waits in our ring and what the server holds: together under 100 ms from the
// demodulator to the loudspeaker.
constexpr std::size_t kRingFrames = kRate * 60 / 1000;
constexpr std::uint32_t kServerBufferBytes = kRate * 30 / 1000 * sizeof(float);
constexpr std::uint32_t kRequestBytes = kRate * 10 / 1000 * sizeof(float);
// More than this waiting beyond what the server asks for is a delay that would stay: the
// capture ran ahead (a burst at start, or its clock is a little fast).
constexpr std::size_t kMaxWaitingFrames = kRate * 20 / 1000;

class PulseAudioSink final : public AudioSink {
public:
    PulseAudioSink(std::string output, std::string clientName)
        : output_(std::move(output)), ring_(kRingFrames), stream_(std::move(clientName), nullptr) {}

    bool Start(std::string* error) override
    {
        stream_.Stop();
        playing_ = false;
        ring_.Clear();
        PulseStream::Setup setup{};
        setup.direction = PulseStream::Direction::Playback;
        setup.device = output_;
        setup.name = "Listening";
        setup.format = {PA_SAMPLE_FLOAT32LE, kRate, 1};
        setup.channels = nullptr;
        setup.buffer.maxlength = setup.buffer.prebuf = setup.buffer.fragsize = static_cast<std::uint32_t>(-1);
        setup.buffer.tlength = kServerBufferBytes;
        setup.buffer.minreq = kRequestBytes;
        setup.data = &PulseAudioSink::Writable;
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
    // The server's thread: fills what it asks for from the ring, silence for the rest.
    static void Writable(pa_stream* stream, std::size_t bytes, void* self)
    {
        auto* s = static_cast<PulseAudioSink*>(self);
        void* data = nullptr;
        if (pa_stream_begin_write(stream, &data, &bytes) < 0 || !data) return;
        const std::size_t frames = bytes / sizeof(float);
        auto* out = static_cast<float*>(data);
        const std::size_t waiting = s->ring_.Available();
        if (waiting > frames + kMaxWaitingFrames) {
            std::size_t excess = waiting - frames - kMaxWaitingFrames;
            s->dropped_.fetch_add(excess, std::memory_order_relaxed);
            while (excess > 0) excess -= s->ring_.Pop(out, std::min(excess, frames));  // into the buffer, then overwritten
        }
        const std::size_t got = s->ring_.Pop(out, frames);
        if (got > 0) s->playing_ = true;
        if (got < frames) {
            std::memset(out + got, 0, (frames - got) * sizeof(float));
            // Silence before the first audio is the start, not an underrun.
            if (s->playing_) s->underruns_.fetch_add(frames - got, std::memory_order_relaxed);
        }
        pa_stream_write(stream, data, frames * sizeof(float), nullptr, 0, PA_SEEK_RELATIVE);
    }

    const std::string output_;
    std::atomic<bool> playing_{false};
    dsp::SpscRing<float> ring_;
    std::atomic<std::uint64_t> underruns_{0};
    std::atomic<std::uint64_t> dropped_{0};
    PulseStream stream_;  // last: it stops, and its callbacks end, before the ring goes
};

}  // namespace

std::unique_ptr<AudioSink> OpenPulseAudioSink(const std::string& output, const std::string& clientName)
{
    return std::make_unique<PulseAudioSink>(output, clientName);
}

}  // namespace varnox
