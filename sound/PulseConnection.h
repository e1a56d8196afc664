// One connection to the PulseAudio-protocol sound server, with its own event thread.
#pragma once

#include <pulse/pulseaudio.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>

namespace varnox {

// The server's events run on the connection's thread (libpulse's threaded main loop);
// everything else talks to the server under the loop's lock. Every wait has a deadline,
// and a server that stops answering is given up, so nothing here can hang its caller.
// The server is the one PULSE_SERVER names, or the user's own; none is ever started for us.
class PulseConnection {
public:
    using Deadline = std::chrono::steady_clock::time_point;

    explicit PulseConnection(const std::string& clientName);
    ~PulseConnection();  // disconnects and stops the thread; not from the loop's thread
    PulseConnection(const PulseConnection&) = delete;
    PulseConnection& operator=(const PulseConnection&) = delete;

    // Called on the loop's thread when the connection is lost after it was made, with
    // "the sound server went away (why)" or "the sound server does not answer". It comes
    // before the streams hear of it.
    void OnLost(std::function<void(const std::string&)> lost) { lost_ = std::move(lost); }

    bool Connect(std::string* error, Deadline deadline);
    // Once connected, asks the server a small question every kProbeEvery; one left
    // unanswered for kAnswerLimit counts as the server lost. A server that is stopped (or
    // hangs) keeps its socket open, so without this nothing would ever say it went.
    // Loop's lock held.
    void Watch();

    pa_threaded_mainloop* Loop() const { return loop_; }
    pa_context* Context() const { return context_; }
    std::string LastServerError() const;
    bool Lost() const { return broken_; }

    // Waits on the loop (lock held) until done() is true, the deadline passes, the
    // connection is lost or Interrupt is called; true when done() is.
    bool WaitFor(const std::function<bool()>& done, Deadline deadline);
    // From any thread but the loop's: a WaitFor under way, and every one after, gives up.
    void Interrupt();
    bool Interrupted() const { return interrupted_; }

    // How long a connection, or a stream on it, may take to come up.
    static constexpr std::chrono::milliseconds kTimeout{1500};
    static constexpr std::chrono::milliseconds kProbeEvery{200};
    // Noticed within kProbeEvery + kAnswerLimit + kProbeEvery, 1.6 s: under 2 s.
    static constexpr std::chrono::milliseconds kAnswerLimit{1200};
    static Deadline FromNow() { return std::chrono::steady_clock::now() + kTimeout; }

private:
    static void ContextState(pa_context* context, void* self);
    static void Probe(pa_mainloop_api* api, pa_time_event* timer, const struct timeval*, void* self);
    void Lose(const std::string& why);

    pa_threaded_mainloop* loop_ = nullptr;
    pa_context* context_ = nullptr;
    std::function<void(const std::string&)> lost_;
    bool ready_ = false;
    std::atomic<bool> broken_{false};
    std::atomic<bool> interrupted_{false};
    // The watch, on the loop's thread only.
    pa_time_event* probeTimer_ = nullptr;
    pa_operation* probe_ = nullptr;
    pa_usec_t probeSent_ = 0;
};

// "no sound server: " and why, the one wording for every way of not reaching it.
std::string ServerNotReachable(const std::string& why);

}  // namespace varnox
