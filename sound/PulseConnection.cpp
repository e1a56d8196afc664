/*
 * Holds a libpulse context on its own threaded main loop and turns the asynchronous connection
 * into a blocking call with a time limit. The constructor only allocates; Connect starts the
 * loop's thread and sleeps in WaitFor until ContextState reports an outcome. ready_ and broken_
 * carry that outcome from the loop's thread to the caller.
 */
#include "sound/PulseConnection.h"

namespace varnox {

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
    if (context_) {
        // Taken off first, or the disconnect would reach ContextState as a lost connection.
        pa_context_set_state_callback(context_, nullptr, nullptr);
        pa_context_disconnect(context_);
        pa_context_unref(context_);
    }
    pa_threaded_mainloop_unlock(loop_);
    // The loop's thread needs the lock to finish, so it is released before this join.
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
    // broken_ is raised even before ready_, which ends the wait in Connect; lost_ is called at
    // most once, and not for a connection that was never made.
    if ((state == PA_CONTEXT_FAILED || state == PA_CONTEXT_TERMINATED) && !c->broken_.exchange(true) && c->ready_ &&
        c->lost_)
        c->lost_("the sound server went away (" + std::string(pa_strerror(pa_context_errno(context))) + ")");
    pa_threaded_mainloop_signal(c->loop_, 0);
}

bool PulseConnection::WaitFor(const std::function<bool()>& done, std::chrono::milliseconds timeout)
{
    // libpulse's wait has no timeout: a timer on the loop wakes it instead.
    bool timedOut = false;
    struct Wake {
        pa_threaded_mainloop* loop;
        bool* timedOut;
    } wake{loop_, &timedOut};
    // 3000 ms becomes 3000000 microseconds. The timer points at locals, so it is freed before they
    // go.
    pa_time_event* timer = pa_context_rttime_new(
        context_, pa_rtclock_now() + static_cast<pa_usec_t>(timeout.count()) * 1000,
        [](pa_mainloop_api*, pa_time_event*, const struct timeval*, void* data) {
            auto* w = static_cast<Wake*>(data);
            *w->timedOut = true;
            pa_threaded_mainloop_signal(w->loop, 0);
        },
        &wake);
    while (!done() && !timedOut && !broken_) pa_threaded_mainloop_wait(loop_);
    if (timer) pa_threaded_mainloop_get_api(loop_)->time_free(timer);
    // Asked once more, so an answer that came together with the timeout still counts.
    return done();
}

bool PulseConnection::Connect(std::string* error)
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
    // ready_ may be true already, as the thread ran before the lock was taken; WaitFor tests
    // before it sleeps.
    const bool ok = WaitFor([&] { return ready_; }, kTimeout);
    const std::string why = broken_ ? LastServerError() : "it did not answer";
    pa_threaded_mainloop_unlock(loop_);
    if (!ok && error) *error = ServerNotReachable(why);
    return ok;
}

}  // namespace varnox
