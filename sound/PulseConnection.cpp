/*
 * Connects to the sound server on a libpulse thread of its own and keeps checking that the server
 * still answers. The constructor only allocates; Connect installs the state callback, starts the
 * thread and sleeps in WaitFor until the context is ready. After that Watch arms a timer that runs
 * Probe, and a failed context or an overdue answer both end in Lose. Neither broken_ nor
 * interrupted_ is cleared again, so a lost or interrupted connection is replaced, not reused.
 */
#include "sound/PulseConnection.h"

namespace varnox {

namespace {

pa_usec_t Usec(std::chrono::microseconds d) { return static_cast<pa_usec_t>(d.count()); }

}  // namespace

PulseConnection::PulseConnection(const std::string& clientName)
{
    loop_ = pa_threaded_mainloop_new();
    if (!loop_) return;
    context_ = pa_context_new(pa_threaded_mainloop_get_api(loop_), clientName.c_str());
}

PulseConnection::~PulseConnection()
{
    if (!loop_) return;
    pa_threaded_mainloop_lock(loop_);
    if (probeTimer_) pa_threaded_mainloop_get_api(loop_)->time_free(probeTimer_);
    if (probe_) {
        pa_operation_cancel(probe_);
        pa_operation_unref(probe_);
    }
    if (context_) {
        // Cleared first, because disconnecting moves the context to TERMINATED, which ContextState
        // would report as a lost server.
        pa_context_set_state_callback(context_, nullptr, nullptr);
        pa_context_disconnect(context_);
        pa_context_unref(context_);
    }
    pa_threaded_mainloop_unlock(loop_);
    // Stopping joins the loop's thread, which needs the lock to finish its turn, so the lock has
    // to be released by now.
    pa_threaded_mainloop_stop(loop_);
    pa_threaded_mainloop_free(loop_);
}

std::string ServerNotReachable(const std::string& why) { return "no sound server: " + why; }

std::string PulseConnection::LastServerError() const
{
    return context_ ? pa_strerror(pa_context_errno(context_)) : "out of memory";
}

void PulseConnection::ContextState(pa_context* context, void* self)
{
    auto* c = static_cast<PulseConnection*>(self);
    const pa_context_state_t state = pa_context_get_state(context);
    if (state == PA_CONTEXT_READY) c->ready_ = true;
    if (state == PA_CONTEXT_FAILED || state == PA_CONTEXT_TERMINATED)
        c->Lose("the sound server went away (" + std::string(pa_strerror(pa_context_errno(context))) + ")");
    pa_threaded_mainloop_signal(c->loop_, 0);
}

void PulseConnection::Lose(const std::string& why)
{
    // The first cause wins: a failed context and an overdue answer can both arrive here, and only
    // one is passed on.
    if (broken_.exchange(true)) return;
    // A failure before the context was ready is not announced, since Connect is still waiting and
    // returns it as its error.
    if (ready_ && lost_) lost_(why);
    pa_threaded_mainloop_signal(loop_, 0);
}

void PulseConnection::Watch()
{
    if (probeTimer_ || !ready_) return;
    probeTimer_ = pa_context_rttime_new(context_, pa_rtclock_now() + Usec(kProbeEvery), &PulseConnection::Probe, this);
}

void PulseConnection::Probe(pa_mainloop_api*, pa_time_event* timer, const struct timeval*, void* self)
{
    auto* c = static_cast<PulseConnection*>(self);
    if (c->broken_) return;  // not armed again: the owner lets the connection go
    const pa_usec_t now = pa_rtclock_now();
    // An answered question is put away first, so the age test below sees only one still running.
    // With a question sent at 200 ms and a tick every 200 ms, the tick at 1600 ms finds it 1400 ms
    // old, over the 1200 ms limit, and gives the server up.
    if (c->probe_ && pa_operation_get_state(c->probe_) != PA_OPERATION_RUNNING) {
        pa_operation_unref(c->probe_);
        c->probe_ = nullptr;
    }
    if (c->probe_ && now - c->probeSent_ > Usec(kAnswerLimit)) return c->Lose("the sound server does not answer");
    if (!c->probe_) {
        // The server's name and version: the smallest question it answers from its own state.
        c->probe_ = pa_context_get_server_info(c->context_, [](pa_context*, const pa_server_info*, void*) {}, nullptr);
        c->probeSent_ = now;
    }
    pa_context_rttime_restart(c->context_, timer, now + Usec(kProbeEvery));
}

bool PulseConnection::WaitFor(const std::function<bool()>& done, Deadline deadline)
{
    // Turned into a remaining time, since the deadline is on the steady clock and the timer below
    // is set on libpulse's own.
    const auto left = std::chrono::duration_cast<std::chrono::microseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0 || interrupted_) return done();
    // libpulse's wait has no timeout: a timer on the loop wakes it instead.
    bool timedOut = false;
    struct Wake {
        pa_threaded_mainloop* loop;
        bool* timedOut;
    } wake{loop_, &timedOut};
    pa_time_event* timer = pa_context_rttime_new(
        context_, pa_rtclock_now() + Usec(left),
        [](pa_mainloop_api*, pa_time_event*, const struct timeval*, void* data) {
            auto* w = static_cast<Wake*>(data);
            *w->timedOut = true;
            pa_threaded_mainloop_signal(w->loop, 0);
        },
        &wake);
    while (!done() && !timedOut && !broken_ && !interrupted_) pa_threaded_mainloop_wait(loop_);
    // The timer points at wake on this stack frame, so it has to be freed before returning.
    if (timer) pa_threaded_mainloop_get_api(loop_)->time_free(timer);
    return done();
}

void PulseConnection::Interrupt()
{
    interrupted_ = true;
    if (!loop_) return;
    // Under the lock, so that a wait cannot miss it between its check and its sleep.
    pa_threaded_mainloop_lock(loop_);
    pa_threaded_mainloop_signal(loop_, 0);
    pa_threaded_mainloop_unlock(loop_);
}

bool PulseConnection::Connect(std::string* error, Deadline deadline)
{
    if (!loop_ || !context_) {
        if (error) *error = ServerNotReachable("out of memory");
        return false;
    }
    pa_context_set_state_callback(context_, &PulseConnection::ContextState, this);
    // No autospawn: a listener without a server is told so, not given a surprise daemon.
    if (pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0 ||
        pa_threaded_mainloop_start(loop_) < 0) {
        if (error) *error = ServerNotReachable(LastServerError());
        return false;
    }
    pa_threaded_mainloop_lock(loop_);
    const bool ok = WaitFor([&] { return ready_; }, deadline);
    // Read while the lock is held, because the loop's thread can change the context's error.
    const std::string why = broken_ ? LastServerError() : interrupted_ ? "stopped" : "it did not answer";
    pa_threaded_mainloop_unlock(loop_);
    if (!ok && error) *error = ServerNotReachable(why);
    return ok;
}

}  // namespace varnox
