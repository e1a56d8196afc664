// I/Q from a capture source of the sound server: the server's callback copies into a lock-free ring, Read takes from it.
#include <algorithm>
#include <memory>
#include <mutex>
#include <semaphore>

#include "dsp/SpscRing.h"
#include "sound/IqSource.h"
#include "sound/PulseConnection.h"

namespace varnox {
namespace {

constexpr std::size_t kFrameBytes = 2 * sizeof(float);

class PulseIqSource final : public IqSource {
public:
    PulseIqSource(std::string source, int sampleRate, bool swapIq, std::string clientName)
        : source_(std::move(source)),
          rate_(sampleRate),
          swap_(swapIq),
          clientName_(std::move(clientName)),
          ring_(static_cast<std::size_t>(sampleRate) / 2)  // half a second of slack for a busy reader
    {}
    ~PulseIqSource() override { Stop(); }

    bool Start(std::string* error) override
    {
        Stop();
        failed_ = false;
        everReady_ = false;
        SetError("");
        ring_.Clear();
        if (rate_ != 48000 && rate_ != 96000 && rate_ != 192000) return Fail(error, "the sample rate must be 48000, 96000 or 192000");
        connection_ = std::make_unique<PulseConnection>(clientName_);
        connection_->OnLost([this](const std::string& why) { Lost(why); });
        if (!connection_->Connect(error)) {
            connection_.reset();
            return false;
        }
        pa_threaded_mainloop_lock(connection_->Loop());
        const bool ok = OpenStream(error);
        pa_threaded_mainloop_unlock(connection_->Loop());
        if (!ok) Stop();
        return ok;
    }

    void Stop() override
    {
        if (!connection_) return;
        pa_threaded_mainloop_lock(connection_->Loop());
        if (stream_) {
            pa_stream_set_state_callback(stream_, nullptr, nullptr);
            pa_stream_set_read_callback(stream_, nullptr, nullptr);
            pa_stream_disconnect(stream_);
            pa_stream_unref(stream_);
            stream_ = nullptr;
        }
        pa_threaded_mainloop_unlock(connection_->Loop());
        connection_.reset();
    }

    long Read(std::complex<float>* out, std::size_t maxFrames, std::chrono::microseconds timeout) override
    {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        for (;;) {
            const std::size_t n = ring_.Pop(out, maxFrames);
            if (n > 0) return static_cast<long>(n);
            if (failed_) return -1;
            if (!dataReady_.try_acquire_until(deadline)) return 0;
        }
    }

    std::uint64_t LostFrames() const override { return lost_.load(std::memory_order_relaxed); }
    int SampleRate() const override { return rate_; }
    std::string LastError() const override
    {
        std::lock_guard lock(errorMutex_);
        return error_;
    }

private:
    bool OpenStream(std::string* error)
    {
        const pa_sample_spec format{PA_SAMPLE_FLOAT32LE, static_cast<std::uint32_t>(rate_), 2};
        pa_channel_map map;
        pa_channel_map_init_stereo(&map);
        stream_ = pa_stream_new(connection_->Context(), "I/Q", &format, &map);
        if (!stream_) return Fail(error, "cannot capture: " + connection_->LastServerError());
        pa_stream_set_state_callback(stream_, &PulseIqSource::StreamState, this);
        pa_stream_set_read_callback(stream_, &PulseIqSource::Readable, this);
        // Fragments of 10 ms: short enough for the audio to follow the dial at once.
        pa_buffer_attr attr{};
        attr.maxlength = static_cast<std::uint32_t>(-1);
        attr.tlength = attr.prebuf = attr.minreq = static_cast<std::uint32_t>(-1);
        attr.fragsize = static_cast<std::uint32_t>(rate_ / 100 * kFrameBytes);
        // A named source that goes (a USB sound card unplugged) ends the capture rather
        // than moving it silently to whatever else is there: the listener is told.
        auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_ADJUST_LATENCY |
                                                    (source_.empty() ? 0 : PA_STREAM_DONT_MOVE));
        if (pa_stream_connect_record(stream_, source_.empty() ? nullptr : source_.c_str(), &attr, flags) < 0)
            return Fail(error, "cannot capture: " + connection_->LastServerError());
        const bool ready = connection_->WaitFor(
            [&] {
                const auto state = pa_stream_get_state(stream_);
                return state == PA_STREAM_READY || state == PA_STREAM_FAILED || state == PA_STREAM_TERMINATED;
            },
            PulseConnection::kTimeout);
        if (!ready || pa_stream_get_state(stream_) != PA_STREAM_READY) {
            const std::string what = source_.empty() ? "the default capture source" : "capture source \"" + source_ + "\"";
            return Fail(error, "cannot capture from " + what + ": " + connection_->LastServerError());
        }
        return true;
    }

    // The server's thread. Copies, counts and wakes the reader: nothing that can wait.
    static void Readable(pa_stream* stream, std::size_t, void* self)
    {
        auto* s = static_cast<PulseIqSource*>(self);
        const void* data = nullptr;
        std::size_t bytes = 0;
        while (pa_stream_peek(stream, &data, &bytes) == 0 && bytes > 0) {
            const std::size_t frames = bytes / kFrameBytes;
            if (!data) {
                s->lost_.fetch_add(frames, std::memory_order_relaxed);  // a hole: the server lost them
            } else {
                s->Copy(static_cast<const float*>(data), frames);
            }
            pa_stream_drop(stream);
        }
        s->dataReady_.release();
    }

    void Copy(const float* leftRight, std::size_t frames)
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
    }

    static void StreamState(pa_stream* stream, void* self)
    {
        auto* s = static_cast<PulseIqSource*>(self);
        const auto state = pa_stream_get_state(stream);
        if (state == PA_STREAM_FAILED || state == PA_STREAM_TERMINATED) {
            if (s->everReady_) s->Lost("the capture source went away (" + s->connection_->LastServerError() + ")");
        }
        if (state == PA_STREAM_READY) s->everReady_ = true;
        pa_threaded_mainloop_signal(s->connection_->Loop(), 0);
    }

    // The server's thread, once, when capture ends for good.
    void Lost(const std::string& why)
    {
        if (failed_.exchange(true)) return;
        SetError(why);
        dataReady_.release();
    }

    bool Fail(std::string* error, const std::string& why)
    {
        SetError(why);
        if (error) *error = why;
        return false;
    }
    void SetError(const std::string& why)
    {
        std::lock_guard lock(errorMutex_);
        error_ = why;
    }

    const std::string source_;
    const int rate_;
    const bool swap_;
    const std::string clientName_;
    std::unique_ptr<PulseConnection> connection_;
    pa_stream* stream_ = nullptr;
    bool everReady_ = false;
    dsp::SpscRing<std::complex<float>> ring_;
    std::counting_semaphore<> dataReady_{0};
    std::atomic<std::uint64_t> lost_{0};
    std::atomic<bool> failed_{false};
    mutable std::mutex errorMutex_;  // taken on failure and by LastError, never by the callback's copy
    std::string error_;
};

}  // namespace

std::unique_ptr<IqSource> OpenPulseIqSource(const std::string& source, int sampleRate, bool swapIq,
                                            const std::string& clientName)
{
    return std::make_unique<PulseIqSource>(source, sampleRate, swapIq, clientName);
}

}  // namespace varnox
