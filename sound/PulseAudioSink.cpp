// Audio to an output of the sound server: the engine fills a lock-free ring, the server's callback empties it.
#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>

#include "dsp/SpscRing.h"
#include "sound/AudioSink.h"
#include "sound/PulseConnection.h"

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
        : output_(std::move(output)), clientName_(std::move(clientName)), ring_(kRingFrames) {}
    ~PulseAudioSink() override { Stop(); }

    bool Start(std::string* error) override
    {
        Stop();
        failed_ = false;
        everReady_ = false;
        playing_ = false;
        SetError("");
        ring_.Clear();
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
            pa_stream_set_write_callback(stream_, nullptr, nullptr);
            pa_stream_disconnect(stream_);
            pa_stream_unref(stream_);
            stream_ = nullptr;
        }
        pa_threaded_mainloop_unlock(connection_->Loop());
        connection_.reset();
    }

    std::size_t Write(const float* audio, std::size_t n) override { return ring_.Push(audio, n); }
    std::uint64_t UnderrunFrames() const override { return underruns_.load(std::memory_order_relaxed); }
    std::uint64_t DroppedFrames() const override { return dropped_.load(std::memory_order_relaxed); }
    bool Failed() const override { return failed_; }
    std::string LastError() const override
    {
        std::lock_guard lock(errorMutex_);
        return error_;
    }

private:
    bool OpenStream(std::string* error)
    {
        const pa_sample_spec format{PA_SAMPLE_FLOAT32LE, kRate, 1};
        stream_ = pa_stream_new(connection_->Context(), "Listening", &format, nullptr);
        if (!stream_) return Fail(error, "cannot play: " + connection_->LastServerError());
        pa_stream_set_state_callback(stream_, &PulseAudioSink::StreamState, this);
        pa_stream_set_write_callback(stream_, &PulseAudioSink::Writable, this);
        pa_buffer_attr attr{};
        attr.maxlength = static_cast<std::uint32_t>(-1);
        attr.tlength = kServerBufferBytes;
        attr.prebuf = static_cast<std::uint32_t>(-1);
        attr.minreq = kRequestBytes;
        attr.fragsize = static_cast<std::uint32_t>(-1);
        auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_ADJUST_LATENCY |
                                                    (output_.empty() ? 0 : PA_STREAM_DONT_MOVE));
        if (pa_stream_connect_playback(stream_, output_.empty() ? nullptr : output_.c_str(), &attr, flags, nullptr,
                                       nullptr) < 0)
            return Fail(error, "cannot play: " + connection_->LastServerError());
        const bool ready = connection_->WaitFor(
            [&] {
                const auto state = pa_stream_get_state(stream_);
                return state == PA_STREAM_READY || state == PA_STREAM_FAILED || state == PA_STREAM_TERMINATED;
            },
            PulseConnection::kTimeout);
        if (!ready || pa_stream_get_state(stream_) != PA_STREAM_READY) {
            const std::string what = output_.empty() ? "the default output" : "output \"" + output_ + "\"";
            return Fail(error, "cannot play to " + what + ": " + connection_->LastServerError());
        }
        return true;
    }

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

    static void StreamState(pa_stream* stream, void* self)
    {
        auto* s = static_cast<PulseAudioSink*>(self);
        const auto state = pa_stream_get_state(stream);
        if ((state == PA_STREAM_FAILED || state == PA_STREAM_TERMINATED) && s->everReady_)
            s->Lost("the sound output went away (" + s->connection_->LastServerError() + ")");
        if (state == PA_STREAM_READY) s->everReady_ = true;
        pa_threaded_mainloop_signal(s->connection_->Loop(), 0);
    }

    void Lost(const std::string& why)
    {
        if (failed_.exchange(true)) return;
        SetError(why);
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

    const std::string output_;
    const std::string clientName_;
    std::unique_ptr<PulseConnection> connection_;
    pa_stream* stream_ = nullptr;
    bool everReady_ = false;
    std::atomic<bool> playing_{false};
    dsp::SpscRing<float> ring_;
    std::atomic<std::uint64_t> underruns_{0};
    std::atomic<std::uint64_t> dropped_{0};
    std::atomic<bool> failed_{false};
    mutable std::mutex errorMutex_;
    std::string error_;
};

}  // namespace

std::unique_ptr<AudioSink> OpenPulseAudioSink(const std::string& output, const std::string& clientName)
{
    return std::make_unique<PulseAudioSink>(output, clientName);
}

}  // namespace varnox
