#include "sound/AudioRecorder.h"

#include <chrono>
#include <vector>

namespace varnox {

namespace {

// Two seconds: the writer wakes every 20 ms, and an Ogg encoder's worst moment, or a disk
// that stalls, fits many times over.
constexpr int RingSeconds = 2;

}  // namespace

AudioRecorder::AudioRecorder(int sampleRate) : sampleRate_(sampleRate) {}

AudioRecorder::~AudioRecorder() { Stop(); }

bool AudioRecorder::Start(const std::string& path, AudioFileFormat format, const AudioFileTags& tags,
                          std::string* error)
{
    Stop();
    if (!writer_.Open(path, sampleRate_, format, tags, error))
        return false;
    // Both ends of the ring are idle (Stop saw to it): what a recording that failed left in
    // it goes, and this one begins with the audio that comes after now.
    if (!ring_)
        ring_ = std::make_unique<dsp::SpscRing<float>>(static_cast<std::size_t>(sampleRate_) * RingSeconds);
    ring_->Clear();
    lost_ = 0;
    recorded_ = 0;
    {
        std::lock_guard lock(errorLock_);
        error_.clear();
    }
    // Before the writer starts, which ends when it sees the recording over.
    recording_.store(true, std::memory_order_release);
    thread_ = std::jthread([this](std::stop_token stop) { WriteLoop(stop); });
    return true;
}

void AudioRecorder::Stop()
{
    recording_.store(false, std::memory_order_seq_cst);
    // A push that began before ends within the copy of one block; after it the engine's
    // thread does not touch the ring until the next recording starts.
    while (pushing_.load(std::memory_order_seq_cst))
        std::this_thread::yield();
    if (thread_.joinable()) {
        thread_.request_stop();
        thread_.join();
    }
}

void AudioRecorder::End() { recording_.store(false, std::memory_order_seq_cst); }

AudioRecordingStatus AudioRecorder::Status() const
{
    AudioRecordingStatus status;
    status.recording = recording_.load(std::memory_order_acquire);
    status.recordedFrames = recorded_.load(std::memory_order_relaxed);
    status.lostFrames = lost_.load(std::memory_order_relaxed);
    std::lock_guard lock(errorLock_);
    status.error = error_;
    return status;
}

void AudioRecorder::Push(std::span<const float> audio, std::size_t missing)
{
    if (!recording_.load(std::memory_order_acquire))
        return;
    // Said before looking again, so that Stop either sees the push under way and waits for
    // it, or this thread sees the recording stopped and leaves the ring alone (both
    // seq_cst: one of the two sees the other's store).
    pushing_.store(true, std::memory_order_seq_cst);
    if (recording_.load(std::memory_order_seq_cst)) {
        const std::size_t put = ring_->Push(audio.data(), audio.size());
        if (put < audio.size() || missing > 0)
            lost_.fetch_add(audio.size() - put + missing, std::memory_order_relaxed);
    }
    pushing_.store(false, std::memory_order_release);
}

void AudioRecorder::WriteLoop(std::stop_token stop)
{
    std::vector<float> block(4096);
    std::string error;
    bool ok = true;
    for (;;) {
        // Over (stopped, or listening ended), it still writes what the ring holds: nothing is
        // pushed after that, so the file ends with the last audio that came before.
        const bool last = stop.stop_requested() || !recording_.load(std::memory_order_seq_cst);
        std::size_t n;
        while (ok && (n = ring_->Pop(block.data(), block.size())) > 0) {
            ok = writer_.Write(block.data(), n, &error);
            recorded_.store(writer_.Frames(), std::memory_order_relaxed);
        }
        if (!ok || last)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // A write that failed has closed the file already, its header true to what it holds.
    if (ok)
        ok = writer_.Close(&error);
    recorded_.store(writer_.Frames(), std::memory_order_relaxed);
    if (!ok) {
        recording_.store(false, std::memory_order_release);
        std::lock_guard lock(errorLock_);
        error_ = error;
    }
}

}  // namespace varnox
