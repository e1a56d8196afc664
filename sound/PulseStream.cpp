/*
 * Runs one capture or playback stream over a connection of its own and sorts each failure into a
 * reason and a text. Start clears away the previous run, connects, and has Open bring the stream
 * up under the loop's lock; from then on the owner's data callback runs on the loop's thread.
 * Later trouble, whether from the connection, the stream's state or a move to another device, ends
 * in Lost, which records the first cause and tells the owner. errorMutex_ guards the reason, the
 * text and the device name, while connectionMutex_ guards handing the connection to and from
 * Interrupt.
 */
#include "sound/PulseStream.h"

#include <algorithm>

namespace varnox {

namespace {

// The wording for one direction, joined into messages such as: cannot capture from capture source
// "x": stopped.
struct Words {
    const char* cannot;         // "cannot capture: ..."
    const char* fromOrTo;       // "cannot capture from ..."
    const char* defaultDevice;  // "... from the default capture source: ..."
    const char* namedDevice;    // "... from capture source \"x\": ..."
    const char* gone;           // "the capture source went away (...)"
    const char* device;         // waiting for "the input \"x\""
    const char* theDefault;     // waiting for "the default input"
};

const Words& WordsFor(PulseStream::Direction direction)
{
    static constexpr Words capture{"cannot capture", "from",      "the default capture source", "capture source",
                                   "the capture source", "the input", "the default input"};
    static constexpr Words playback{"cannot play", "to", "the default output", "output", "the sound output",
                                    "the output", "the default output"};
    return direction == PulseStream::Direction::Capture ? capture : playback;
}

pa_usec_t Usec(std::chrono::milliseconds d) { return static_cast<pa_usec_t>(d.count()) * 1000; }

}  // namespace

PulseStream::PulseStream(std::string clientName, std::function<void()> lost)
    : clientName_(std::move(clientName)), lost_(std::move(lost))
{}

bool PulseStream::Start(const Setup& setup, std::string* error)
{
    // The old stream's callbacks must have ended before the fields they read are rewritten below.
    Stop();
    direction_ = setup.direction;
    device_ = setup.device;
    avoid_ = setup.avoid;
    poll_ = setup.poll;
    pollEvery_ = Usec(setup.pollEvery);
    owner_ = setup.owner;
    failed_ = false;
    everReady_ = false;
    SetError(Gone::Nothing, "");
    {
        std::lock_guard lock(errorMutex_);
        runningOn_.clear();
    }
    // Connecting and opening share this one deadline of 1.5 s: if Connect takes 1.1 s, Open has
    // 0.4 s left for the stream.
    const auto deadline = PulseConnection::FromNow();
    auto connection = std::make_unique<PulseConnection>(clientName_);
    // Set before Connect starts the loop's thread, which reads this callback without a lock of its
    // own.
    connection->OnLost([this](const std::string& why) { Lost(Gone::Server, why); });
    {
        std::lock_guard lock(connectionMutex_);
        connection_ = std::move(connection);
    }
    // Checked after the connection is where Interrupt finds it: one or the other sees it.
    std::string why;
    // Start does not clear interrupted_, so a Start that follows an Interrupt ends here too.
    if (interrupted_) {
        Stop();
        return Fail(error, Gone::ForGood, "stopped");
    }
    if (!connection_->Connect(&why, deadline)) {
        // Asked before Stop, which destroys the connection.
        const Gone gone = connection_->Interrupted() ? Gone::ForGood : Gone::Server;
        Stop();
        return Fail(error, gone, why);
    }
    pa_threaded_mainloop_lock(connection_->Loop());
    const bool ok = Open(setup, error, deadline);
    pa_threaded_mainloop_unlock(connection_->Loop());
    // Open has already recorded the error and may leave a half-made stream behind. Stop comes
    // after the unlock because closing the connection joins the loop's thread.
    if (!ok)
        Stop();
    return ok;
}

// Does nothing when no connection is open, so it can be called repeatedly. It must not run on the
// loop's thread, and therefore not from the lost_ callback, because closing the connection waits
// for that thread to end.
void PulseStream::Stop()
{
    if (!connection_)
        return;
    pa_threaded_mainloop_lock(connection_->Loop());
    if (pollTimer_) {
        pa_threaded_mainloop_get_api(connection_->Loop())->time_free(pollTimer_);
        pollTimer_ = nullptr;
    }
    if (stream_) {
        // Callbacks go before the disconnect; otherwise State could take our own closing for a
        // device that went away.
        pa_stream_set_state_callback(stream_, nullptr, nullptr);
        pa_stream_set_moved_callback(stream_, nullptr, nullptr);
        pa_stream_set_read_callback(stream_, nullptr, nullptr);
        pa_stream_set_write_callback(stream_, nullptr, nullptr);
        pa_stream_disconnect(stream_);
        pa_stream_unref(stream_);
        stream_ = nullptr;
    }
    pa_threaded_mainloop_unlock(connection_->Loop());
    std::unique_ptr<PulseConnection> connection;
    {
        std::lock_guard lock(connectionMutex_);
        connection = std::move(connection_);
    }
    // Closed outside the lock: Interrupt no longer reaches it, and it waits for nothing.
    connection.reset();
}

void PulseStream::Interrupt()
{
    interrupted_ = true;
    // Held during the call so that Stop, which needs the same mutex to take the connection out,
    // cannot destroy it meanwhile.
    std::lock_guard lock(connectionMutex_);
    if (connection_)
        connection_->Interrupt();
}

// Called with the loop's lock held, which WaitFor needs. On failure it records the reason and
// returns false, leaving stream_ for Stop to release.
bool PulseStream::Open(const Setup& setup, std::string* error, PulseConnection::Deadline deadline)
{
    const Words& words = WordsFor(setup.direction);
    const bool capture = setup.direction == Direction::Capture;
    stream_ = pa_stream_new(connection_->Context(), setup.name, &setup.format, setup.channels);
    if (!stream_)
        return Fail(error, Gone::ForGood, std::string(words.cannot) + ": " + connection_->LastServerError());
    pa_stream_set_state_callback(stream_, &PulseStream::State, this);
    pa_stream_set_moved_callback(stream_, &PulseStream::Moved, this);
    if (capture)
        pa_stream_set_read_callback(stream_, setup.data, setup.owner);
    else
        pa_stream_set_write_callback(stream_, setup.data, setup.owner);
    // A named device that goes (a USB sound card unplugged) ends the stream rather than
    // moving it silently to whatever else is there: the listener is told, and listening
    // waits for that device to come back.
    const auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_ADJUST_LATENCY |
                                                      (setup.device.empty() ? 0 : PA_STREAM_DONT_MOVE));
    // A null name lets the server choose its default device.
    const char* device = setup.device.empty() ? nullptr : setup.device.c_str();
    const int connected = capture ? pa_stream_connect_record(stream_, device, &setup.buffer, flags)
                                  : pa_stream_connect_playback(stream_, device, &setup.buffer, flags, nullptr, nullptr);
    if (connected < 0)
        return Fail(error, connection_->Lost() ? Gone::Server : Gone::ForGood,
                    std::string(words.cannot) + ": " + connection_->LastServerError());
    // Settled means only that the stream reached a final state, good or bad; the test for READY
    // follows below.
    const bool settled = connection_->WaitFor(
        [&] {
            const auto state = pa_stream_get_state(stream_);
            return state == PA_STREAM_READY || state == PA_STREAM_FAILED || state == PA_STREAM_TERMINATED;
        },
        deadline);
    const std::string what = setup.device.empty() ? std::string(words.defaultDevice)
                                                  : std::string(words.namedDevice) + " \"" + setup.device + "\"";
    const std::string cannot = std::string(words.cannot) + " " + words.fromOrTo + " " + what + ": ";
    if (!settled || pa_stream_get_state(stream_) != PA_STREAM_READY) {
        // Tested first, because an interrupted wait is usually unsettled as well and would be
        // blamed on a silent server.
        if (connection_->Interrupted())
            return Fail(error, Gone::ForGood, cannot + "stopped");
        if (!settled)
            return Fail(error, Gone::Server, cannot + "the sound server did not answer");
        if (connection_->Lost())
            return Fail(error, Gone::Server, cannot + connection_->LastServerError());
        // Refused by a server that answers: that device is not there (now).
        return Fail(error, Gone::Device, cannot + connection_->LastServerError());
    }
    // Asked of the stream rather than taken from the setup, since with an empty device name only
    // the server knows what it picked.
    const char* on = pa_stream_get_device_name(stream_);
    if (Refused(on))
        return Fail(error, Gone::Device, cannot + "that is the monitor of our own output");
    {
        std::lock_guard lock(errorMutex_);
        runningOn_ = on ? on : "";
    }
    if (poll_)
        pollTimer_ = pa_context_rttime_new(connection_->Context(), pa_rtclock_now() + pollEvery_, &PulseStream::Poll, this);
    connection_->Watch();
    return true;
}

// Capturing our own output's monitor would play the demodulated audio back into the
// demodulator: a howl, not a signal.
bool PulseStream::Refused(const char* device) const
{
    // Compares whole names: with "audio.monitor" in avoid_, that source is refused but "audio" is
    // not. An unknown (null) name is let through.
    return device && std::find(avoid_.begin(), avoid_.end(), device) != avoid_.end();
}

void PulseStream::State(pa_stream* stream, void* self)
{
    auto* s = static_cast<PulseStream*>(self);
    const auto state = pa_stream_get_state(stream);
    // Before the stream has been ready, a failure is left to Open, which is waiting for it and
    // returns it from Start.
    if ((state == PA_STREAM_FAILED || state == PA_STREAM_TERMINATED) && s->everReady_)
        s->Lost(s->connection_->Lost() ? Gone::Server : Gone::Device,
                std::string(WordsFor(s->direction_).gone) + " went away (" + s->connection_->LastServerError() + ")");
    if (state == PA_STREAM_READY)
        s->everReady_ = true;
    // Wakes the wait in Open so that it looks at the new state.
    pa_threaded_mainloop_signal(s->connection_->Loop(), 0);
}

// The server moves a stream on the default device when that device goes, or when the
// listener moves it. Anywhere is fine but our own output's monitor.
void PulseStream::Moved(pa_stream* stream, void* self)
{
    auto* s = static_cast<PulseStream*>(self);
    const char* on = pa_stream_get_device_name(stream);
    {
        std::lock_guard lock(s->errorMutex_);
        s->runningOn_ = on ? on : "";
    }
    if (s->Refused(on))
        s->Lost(Gone::Device, std::string(WordsFor(s->direction_).gone) +
                                  " went away (the server moved us to the monitor of our own output)");
}

void PulseStream::Poll(pa_mainloop_api*, pa_time_event* timer, const struct timeval*, void* self)
{
    auto* s = static_cast<PulseStream*>(self);
    // Returning without a restart ends the polling, as the timer fires once per arming; a false
    // result from poll_ does the same. Stop frees the timer.
    if (!s->stream_ || s->failed_ || !s->poll_) return;
    if (s->poll_(s->stream_, s->owner_))
        pa_context_rttime_restart(s->connection_->Context(), timer, pa_rtclock_now() + s->pollEvery_);
}

void PulseStream::Lost(Gone gone, const std::string& why)
{
    // One fault can arrive twice, as when the server dies and then its stream fails; the later
    // report is dropped and the first text stays.
    if (failed_.exchange(true))
        return;
    SetError(gone, why);
    // Called after the error is stored and with errorMutex_ released, so the owner can ask for
    // LastError or WaitingFor from inside it.
    if (lost_)
        lost_();
}

// For failures that waiting will not cure, such as an unsupported sample rate: WaitingFor then
// returns an empty string.
bool PulseStream::Fail(std::string* error, const std::string& why) { return Fail(error, Gone::ForGood, why); }

// Unlike Lost, this neither sets failed_ nor calls lost_, because the caller learns of the failure
// from the false it returns. The error pointer may be null.
bool PulseStream::Fail(std::string* error, Gone gone, const std::string& why)
{
    SetError(gone, why);
    if (error)
        *error = why;
    return false;
}

std::string PulseStream::LastError() const
{
    std::lock_guard lock(errorMutex_);
    return error_;
}

// Names what has to come back before another Start is worthwhile. For a capture device "usb" that
// went away it gives: the input "usb". With no device named it gives "the default input".
std::string PulseStream::WaitingFor() const
{
    std::lock_guard lock(errorMutex_);
    const Words& words = WordsFor(direction_);
    switch (gone_) {
    case Gone::Server: return "the sound server";
    case Gone::Device: return device_.empty() ? words.theDefault : std::string(words.device) + " \"" + device_ + "\"";
    case Gone::Nothing:
    case Gone::ForGood: break;
    }
    return {};
}

// Empty until a stream has opened. The name outlives Stop and is cleared by the next Start.
std::string PulseStream::DeviceName() const
{
    std::lock_guard lock(errorMutex_);
    return runningOn_;
}

void PulseStream::SetError(Gone gone, const std::string& why)
{
    // Reason and text change under one lock, so they belong to the same failure.
    std::lock_guard lock(errorMutex_);
    gone_ = gone;
    error_ = why;
}

}  // namespace varnox
