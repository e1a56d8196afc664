// Plays a stretch of I/Q into a sink of the test's sound server, over and over, until it goes out of scope.
#pragma once

#include <pulse/simple.h>

#include <atomic>
#include <complex>
#include <string>
#include <thread>
#include <vector>

namespace varnox::test {

class IqPlayer {
public:
    IqPlayer(const std::string& sink, int rate, std::vector<std::complex<float>> iq) : iq_(std::move(iq))
    {
        const pa_sample_spec format{PA_SAMPLE_FLOAT32LE, static_cast<std::uint32_t>(rate), 2};
        // A short buffer: a null sink renders in blocks as long as its clients allow, up
        // to two seconds, and its monitor delivers nothing in between.
        pa_buffer_attr attr;
        attr.maxlength = attr.prebuf = attr.minreq = attr.fragsize = static_cast<std::uint32_t>(-1);
        attr.tlength = static_cast<std::uint32_t>(rate / 50 * sizeof(std::complex<float>));
        int error = 0;
        stream_ = pa_simple_new(nullptr, "varnox-test-player", PA_STREAM_PLAYBACK, sink.c_str(), "I/Q", &format, nullptr,
                                &attr, &error);
        if (!stream_) return;
        thread_ = std::thread([this] {
            // A stretch of 10 ms at a time: pa_simple_write waits for room, which paces the loop.
            const std::size_t step = iq_.size() / 100;
            for (std::size_t at = 0; !stop_; at = (at + step) % iq_.size()) {
                int e = 0;
                if (pa_simple_write(stream_, iq_.data() + at, std::min(step, iq_.size() - at) * sizeof(iq_[0]), &e) < 0)
                    break;  // the server went away: the test sees that elsewhere
            }
        });
    }
    ~IqPlayer()
    {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        if (stream_) pa_simple_free(stream_);
    }
    bool Playing() const { return stream_ != nullptr; }

private:
    std::vector<std::complex<float>> iq_;
    pa_simple* stream_ = nullptr;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

}  // namespace varnox::test
