// One stream to or from the sound server on a connection of its own: connecting, waiting
// until it plays or records, telling when it goes and whether it may come back, and what
// went wrong. The data is the owner's.
#pragma once

#include <pulse/pulseaudio.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "sound/PulseConnection.h"

namespace varnox {

class PulseStream {
public:
    enum class Direction { Capture, Playback };

    struct Setup {
        Direction direction;
        std::string device;  // empty: the server's default, which may move; a named one may not
        // Devices the stream must never be on (the monitors of our own outputs): being
        // moved there, or landing there by default, counts as the device gone.
        std::vector<std::string> avoid;
        const char* name;    // the stream's name on the server
        pa_sample_spec format;
        const pa_channel_map* channels;  // null: the server's default for the format
        pa_buffer_attr buffer;
        // Runs on the server's thread when data can be read (capture) or is wanted (playback).
        pa_stream_request_cb_t data;
        // When set: runs on the server's thread every pollEvery once the stream is up, for
        // as long as it returns true (a playback stream that waits for its first audio).
        bool (*poll)(pa_stream* stream, void* owner);
        std::chrono::milliseconds pollEvery;
        void* owner;
    };

    // `lost` runs once, on the server's thread, when a stream that was running fails (the
    // server or the device went away, or the server stopped answering), after Failed(),
    // LastError() and WaitingFor() say so.
    PulseStream(std::string clientName, std::function<void()> lost);
    ~PulseStream() { Stop(); }
    PulseStream(const PulseStream&) = delete;
    PulseStream& operator=(const PulseStream&) = delete;

    // Connects and waits until the stream runs, within PulseConnection::kTimeout; false
    // with the reason in *error (also kept for LastError()). A running stream is stopped first.
    bool Start(const Setup& setup, std::string* error);
    void Stop();
    // From any thread: a Start under way gives up at once, and so does every later one.
    // For an owner that is letting the stream go and must not wait for a server that
    // does not answer.
    void Interrupt();

    bool Failed() const { return failed_; }
    std::string LastError() const;
    // After a failure that may pass, what there is to wait for: "the sound server",
    // "the input \"x\"", "the default output"...; empty when it would not help.
    std::string WaitingFor() const;
    // The device the stream runs on (the server's name for it), once it runs.
    std::string DeviceName() const;
    // For an owner that fails before it starts a stream (a rate it cannot take).
    bool Fail(std::string* error, const std::string& why);

private:
    enum class Gone { Nothing, Server, Device, ForGood };

    bool Open(const Setup& setup, std::string* error, PulseConnection::Deadline deadline);
    bool Refused(const char* device) const;
    static void State(pa_stream* stream, void* self);
    static void Moved(pa_stream* stream, void* self);
    static void Poll(pa_mainloop_api*, pa_time_event* timer, const struct timeval*, void* self);
    void Lost(Gone gone, const std::string& why);
    bool Fail(std::string* error, Gone gone, const std::string& why);
    void SetError(Gone gone, const std::string& why);

    const std::string clientName_;
    const std::function<void()> lost_;
    Direction direction_ = Direction::Capture;
    std::string device_;  // as asked for; empty: the default
    std::vector<std::string> avoid_;
    bool (*poll_)(pa_stream*, void*) = nullptr;
    pa_usec_t pollEvery_ = 0;
    void* owner_ = nullptr;
    // Set and reset by the owner's thread; Interrupt reads it from another, hence the lock.
    std::mutex connectionMutex_;
    std::unique_ptr<PulseConnection> connection_;
    pa_stream* stream_ = nullptr;
    pa_time_event* pollTimer_ = nullptr;
    bool everReady_ = false;
    std::atomic<bool> failed_{false};
    std::atomic<bool> interrupted_{false};
    mutable std::mutex errorMutex_;  // taken on failure, on a move and by the getters, never by a data callback
    std::string error_;
    Gone gone_ = Gone::Nothing;
    std::string runningOn_;
};

}  // namespace varnox
