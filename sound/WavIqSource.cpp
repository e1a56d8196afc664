// I/Q from a stereo WAV file, paced by the clock and looping, or read once as fast as asked.
#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>

#include "sound/IqSource.h"
#include "sound/WavFile.h"

namespace varnox {
namespace {

class WavIqSource final : public IqSource {
public:
    WavIqSource(std::string path, bool swapIq, bool realTime)
        : path_(std::move(path)), swap_(swapIq), realTime_(realTime) {}

    bool Open(std::string* error) { return reader_.Open(path_, swap_, error); }

    bool Start(std::string* error) override
    {
        if (!reader_.Rewind(error)) return false;
        failed_ = false;
        SetError("");
        started_ = std::chrono::steady_clock::now();
        delivered_ = 0;
        running_ = true;
        return true;
    }

    void Stop() override { running_ = false; }

    long Read(std::complex<float>* out, std::size_t maxFrames, std::chrono::microseconds timeout) override
    {
        // Asked for nothing, the file reader's 0 would read as the end of the file.
        if (maxFrames == 0) return 0;
        if (failed_) return -1;
        if (!running_) {
            std::this_thread::sleep_for(std::min(timeout, std::chrono::microseconds(10000)));
            return 0;
        }
        if (realTime_) {
            // Deliver what the clock says is due since Start, as a sound card would, in
            // pieces of at least 10 ms (or what was asked for, if less) so that the reader
            // wakes a hundred times a second, not thousands.
            const auto due = [&] {
                const auto elapsed = std::chrono::steady_clock::now() - started_;
                const auto frames = static_cast<std::uint64_t>(
                    std::chrono::duration<double>(elapsed).count() * reader_.SampleRate());
                return frames - std::min(frames, delivered_);
            };
            const std::uint64_t piece = std::min<std::uint64_t>(maxFrames, reader_.SampleRate() / 100);
            std::uint64_t n = due();
            if (n < piece) {
                const auto wait = std::chrono::duration<double>(static_cast<double>(piece - n) / reader_.SampleRate());
                std::this_thread::sleep_for(std::min<std::chrono::duration<double>>(timeout, wait));
                n = due();
                if (n == 0) return 0;
            }
            maxFrames = static_cast<std::size_t>(std::min<std::uint64_t>(maxFrames, n));
        }
        std::string why;
        long got = reader_.Read(out, maxFrames, &why);
        if (got == 0 && realTime_) {
            if (!reader_.Rewind(&why)) return Fail(why);
            got = reader_.Read(out, maxFrames, &why);
        }
        if (got < 0) return Fail(why);
        if (got == 0) return Fail("end of file");
        delivered_ += static_cast<std::uint64_t>(got);
        return got;
    }

    std::uint64_t LostFrames() const override { return 0; }  // a file cannot overrun
    int SampleRate() const override { return reader_.SampleRate(); }
    std::string LastError() const override
    {
        std::lock_guard lock(errorMutex_);
        return error_;
    }

private:
    long Fail(const std::string& why)
    {
        SetError(why);
        failed_ = true;
        return -1;
    }
    void SetError(const std::string& why)
    {
        std::lock_guard lock(errorMutex_);
        error_ = why;
    }

    const std::string path_;
    const bool swap_;
    const bool realTime_;
    WavReader reader_;
    std::atomic<bool> running_{false};
    std::atomic<bool> failed_{false};
    std::chrono::steady_clock::time_point started_;
    std::uint64_t delivered_ = 0;
    mutable std::mutex errorMutex_;  // only the failing reader and LastError take it
    std::string error_;
};

}  // namespace

std::unique_ptr<IqSource> OpenWavIqSource(const std::string& path, bool swapIq, bool realTime, std::string* error)
{
    auto source = std::make_unique<WavIqSource>(path, swapIq, realTime);
    if (!source->Open(error)) return nullptr;
    return source;
}

}  // namespace varnox
