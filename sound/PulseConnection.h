// One connection to the PulseAudio-protocol sound server, with its own event thread.
#pragma once

#include <pulse/pulseaudio.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>

namespace varnox {

// The server's events run on the connection's thread (libpulse's threaded main loop);
// everything else talks to the server under the loop's lock. A server that does not
// answer is given up after a timeout, so nothing here can hang its caller. The server is
// the one PULSE_SERVER names, or the user's own; none is ever started for us.
class PulseConnection {
public:
    explicit PulseConnection(const std::string& clientName);
    ~PulseConnection();  // disconnects and stops the thread; not from the loop's thread
    PulseConnection(const PulseConnection&) = delete;
    PulseConnection& operator=(const PulseConnection&) = delete;

    // Called on the loop's thread when the connection is lost after it was made, with
    // "the sound server went away (why)". It comes before the streams hear of it.
    void OnLost(std::function<void(const std::string&)> lost) { lost_ = std::move(lost); }

    bool Connect(std::string* error);
    pa_threaded_mainloop* Loop() const { return loop_; }
    pa_context* Context() const { return context_; }
    std::string LastServerError() const;

    // Waits on the loop (lock held) until done() is true or the timeout passes; false on
    // timeout or when the connection is lost meanwhile.
    bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds timeout);

    static constexpr std::chrono::milliseconds kTimeout{3000};

private:
    static void ContextState(pa_context* context, void* self);

    pa_threaded_mainloop* loop_ = nullptr;
    pa_context* context_ = nullptr;
    std::function<void(const std::string&)> lost_;
    bool ready_ = false;
    std::atomic<bool> broken_{false};
};

// "no sound server: " and why, the one wording for every way of not reaching it.
std::string ServerNotReachable(const std::string& why);

}  // namespace varnox
