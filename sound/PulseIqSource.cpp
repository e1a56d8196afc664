// I/Q from a capture source of the sound server: the server's callback copies into a lock-free ring, Read takes from it.
#include <algorithm>
#include <atomic>
#include <memory>

#include "dsp/SpscRing.h"
#include "sound/IqSource.h"
#include "sound/PulseStream.h"
#include "sound/ReaderWake.h"

namespace varnox {
namespace {

// One left and one right float: 8 bytes.
constexpr std::size_t kFrameBytes = 2 * sizeof(float);

class PulseIqSource final : public IqSource {
public:
    PulseIqSource(std::string source, int sampleRate, bool swapIq, std::string clientName)
        : source_(std::move(source)),
          rate_(sampleRate),
          swap_(swapIq),
          ring_(static_cast<std::size_t>(sampleRate) / 2),  // half a second of slack for a busy reader
          stream_(std::move(clientName), [this] { wake_.Notify(); })
    {}

    bool Start(std::string* error) override
    {
        stream_.Stop();
        ring_.Clear();
        if (rate_ != 48000 && rate_ != 96000 && rate_ != 192000)
            return stream_.Fail(error, "the sample rate must be 48000, 96000 or 192000");
        PulseStream::Setup setup{};
        setup.direction = PulseStream::Direction::Capture;
        setup.device = source_;
        // Only where the server picks: a source the listener named is theirs, and it
        // cannot be moved (see PulseStream).
        if (source_.empty()) setup.avoid = avoid_;
        setup.name = "I/Q";
        setup.format = {PA_SAMPLE_FLOAT32LE, static_cast<std::uint32_t>(rate_), 2};
        pa_channel_map map;
        pa_channel_map_init_stereo(&map);
        setup.channels = &map;
        // Fragments of 10 ms: short enough for the audio to follow the dial at once.
        setup.buffer.maxlength = setup.buffer.tlength = setup.buffer.prebuf = setup.buffer.minreq =
            static_cast<std::uint32_t>(-1);
        setup.buffer.fragsize = static_cast<std::uint32_t>(rate_ / 100 * kFrameBytes);
        setup.data = &PulseIqSource::Readable;
        setup.owner = this;
        return stream_.Start(setup, error);
    }

    void Stop() override { stream_.Stop(); }

    long Read(std::complex<float>* out, std::size_t maxFrames, std::chrono::microseconds timeout) override
    {
        if (maxFrames == 0) return 0;  // nothing to wait for
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        bool woken = false;
        for (;;) {
            const std::size_t n = ring_.Pop(out, maxFrames);
            if (n > 0) return static_cast<long>(n);
            if (stream_.Failed()) return -1;
            if (interrupted_) return 0;
            if (woken) idleWakes_.fetch_add(1, std::memory_order_relaxed);
            const auto worthWaking = [&] { return ring_.Available() > 0 || stream_.Failed() || interrupted_; };
            if (!wake_.WaitUntil(worthWaking, deadline)) return 0;
            woken = true;
        }
    }

    std::uint64_t LostFrames() const override { return lost_.load(std::memory_order_relaxed); }
    int SampleRate() const override { return rate_; }
    std::string LastError() const override { return stream_.LastError(); }
    std::string WaitingFor() const override { return stream_.WaitingFor(); }
    // A sink's monitor is a source named after it ("audio" -> "audio.monitor"), in
    // PulseAudio and in PipeWire's server alike.
    void AvoidMonitorsOf(const std::vector<std::string>& outputs) override
    {
        avoid_.clear();
        for (const std::string& output : outputs)
            if (!output.empty()) avoid_.push_back(output + ".monitor");
    }
    void Interrupt() override
    {
        interrupted_ = true;
        stream_.Interrupt();
        wake_.Notify();
    }
    std::uint64_t IdleWakes() const override { return idleWakes_.load(std::memory_order_relaxed); }

private:
    // The server's thread. Copies, counts and wakes the reader: nothing that can wait. The
    // reader is woken only when there is something for it, so one Read that takes the
    // data of several callbacks leaves no wake-ups behind.
    static void Readable(pa_stream* stream, std::size_t, void* self)
    {
        auto* s = static_cast<PulseIqSource*>(self);
        // Failed: what comes now is from wherever the server moved us (our own output's
        // monitor, say), not the input.
        const bool keep = !s->stream_.Failed();
        std::size_t taken = 0;
        const void* data = nullptr;
        std::size_t bytes = 0;
        while (pa_stream_peek(stream, &data, &bytes) == 0 && bytes > 0) {
            const std::size_t frames = bytes / kFrameBytes;
            if (!data) {
                s->lost_.fetch_add(frames, std::memory_order_relaxed);  // a hole: the server lost them
            } else if (keep) {
                taken += s->Copy(static_cast<const float*>(data), frames);
            }
            pa_stream_drop(stream);
        }
        if (taken > 0) s->wake_.Notify();
    }

    // How many frames went into the ring; the rest are counted as lost.
    std::size_t Copy(const float* leftRight, std::size_t frames)
    {
        std::size_t taken = 0;
        if (!swap_) {
            taken = ring_.Push(reinterpret_cast<const std::complex<float>*>(leftRight), frames);
        } else {
            std::complex<float> block[256];
            for (std::size_t done = 0; done < frames;) {
                const std::size_t n = std::min<std::size_t>(256, frames - done);
                for (std::size_t i = 0; i < n; ++i) block[i] = {leftRight[2 * (done + i) + 1], leftRight[2 * (done + i)]};
                const std::size_t put = ring_.Push(block, n);
                taken += put;
                done += n;
                if (put < n) break;
            }
        }
        if (taken < frames) lost_.fetch_add(frames - taken, std::memory_order_relaxed);
        return taken;
    }

    const std::string source_;
    const int rate_;
    const bool swap_;
    std::vector<std::string> avoid_;
    dsp::SpscRing<std::complex<float>> ring_;
    ReaderWake wake_;
    std::atomic<bool> interrupted_{false};
    std::atomic<std::uint64_t> lost_{0};
    std::atomic<std::uint64_t> idleWakes_{0};
    PulseStream stream_;  // last: it stops, and its callbacks end, before the ring goes
};

}  // namespace

std::unique_ptr<IqSource> OpenPulseIqSource(const std::string& source, int sampleRate, bool swapIq,
                                            const std::string& clientName)
{
    return std::make_unique<PulseIqSource>(source, sampleRate, swapIq, clientName);
}

}  // namespace varnox
