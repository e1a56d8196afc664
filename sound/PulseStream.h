// One stream to or from the sound server on a connection of its own: connecting, waiting
// until it plays or records, telling when it goes, and what went wrong. The data is the owner's.
#pragma once

#include <pulse/pulseaudio.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "sound/PulseConnection.h"

namespace varnox {

class PulseStream {
public:
    enum class Direction { Capture, Playback };

    struct Setup {
        Direction direction;
        std::string device;  // empty: the server's default, which may move; a named one may not
        const char* name;    // the stream's name on the server
        pa_sample_spec format;
        const pa_channel_map* channels;  // null: the server's default for the format
        pa_buffer_attr buffer;
        // Runs on the server's thread when data can be read (capture) or is wanted (playback).
        pa_stream_request_cb_t data;
        void* owner;
    };

    // `lost` runs once, on the server's thread, when a stream that was running fails for
    // good (the server or the device went away), after Failed() and LastError() say so.
    PulseStream(std::string clientName, std::function<void()> lost);
    ~PulseStream() { Stop(); }
    PulseStream(const PulseStream&) = delete;
    PulseStream& operator=(const PulseStream&) = delete;

    // Connects and waits until the stream runs; false with the reason in *error (also kept
    // for LastError()). A running stream is stopped first.
    bool Start(const Setup& setup, std::string* error);
    void Stop();

    bool Failed() const { return failed_; }
    std::string LastError() const;
    // For an owner that fails before it starts a stream (a rate it cannot take).
    bool Fail(std::string* error, const std::string& why);

private:
    bool Open(const Setup& setup, std::string* error);
    static void State(pa_stream* stream, void* self);
    void Lost(const std::string& why);
    void SetError(const std::string& why);

    const std::string clientName_;
    const std::function<void()> lost_;
    Direction direction_ = Direction::Capture;
    std::unique_ptr<PulseConnection> connection_;
    pa_stream* stream_ = nullptr;
    bool everReady_ = false;
    std::atomic<bool> failed_{false};
    mutable std::mutex errorMutex_;  // taken on failure and by LastError, never by a data callback
    std::string error_;
};

}  // namespace varnox
