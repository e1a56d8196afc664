/*
 * Runs one sound server stream, in either direction, on a connection that lasts as long as the
 * stream. Start builds the connection and calls Open, which creates the stream, hands the owner's
 * data callback to it and waits until the server has accepted or refused it. From then on the
 * server's thread drives things: State wakes the waiting Open, and reports a later failure through
 * Lost. Stop undoes it all, and Start calls it first and again on failure. The failure flag is
 * atomic and the error text has a mutex, so other threads can ask for both.
 */
#include "sound/PulseStream.h"

namespace varnox {

namespace {

struct Words {
    const char* cannot;         // "cannot capture: ..."
    const char* fromOrTo;       // "cannot capture from ..."
    const char* defaultDevice;  // "... from the default capture source: ..."
    const char* namedDevice;    // "... from capture source \"x\": ..."
    const char* gone;           // "the capture source went away (...)"
};

const Words& WordsFor(PulseStream::Direction direction)
{
    // Static, so the reference handed back stays valid after the return.
    static constexpr Words capture{"cannot capture", "from", "the default capture source", "capture source",
                                   "the capture source"};
    static constexpr Words playback{"cannot play", "to", "the default output", "output", "the sound output"};
    return direction == PulseStream::Direction::Capture ? capture : playback;
}

}  // namespace

PulseStream::PulseStream(std::string clientName, std::function<void()> lost)
    : clientName_(std::move(clientName)), lost_(std::move(lost))
{}

bool PulseStream::Start(const Setup& setup, std::string* error)
{
    // The old stream's callbacks must be gone before the flags they use are reset below.
    Stop();
    direction_ = setup.direction;
    failed_ = false;
    everReady_ = false;
    SetError("");
    connection_ = std::make_unique<PulseConnection>(clientName_);
    connection_->OnLost([this](const std::string& why) { Lost(why); });
    if (!connection_->Connect(error)) {
        connection_.reset();
        return false;
    }
    // libpulse wants the loop's lock held for calls on its objects from outside the server's
    // thread.
    pa_threaded_mainloop_lock(connection_->Loop());
    const bool ok = Open(setup, error);
    pa_threaded_mainloop_unlock(connection_->Loop());
    if (!ok)
        Stop();
    return ok;
}

void PulseStream::Stop()
{
    // Nothing to undo, so repeated calls do no harm. With a connection, Stop takes the loop's
    // lock, which libpulse forbids on the server's thread: do not call it from the data or lost
    // callback.
    if (!connection_)
        return;
    pa_threaded_mainloop_lock(connection_->Loop());
    if (stream_) {
        // Callbacks go first: disconnecting ends the stream, which State would otherwise report as
        // a loss.
        pa_stream_set_state_callback(stream_, nullptr, nullptr);
        pa_stream_set_read_callback(stream_, nullptr, nullptr);
        pa_stream_set_write_callback(stream_, nullptr, nullptr);
        pa_stream_disconnect(stream_);
        pa_stream_unref(stream_);
        stream_ = nullptr;
    }
    // The lock is reached through the connection, so it is released before the reset.
    pa_threaded_mainloop_unlock(connection_->Loop());
    connection_.reset();
}

bool PulseStream::Open(const Setup& setup, std::string* error)
{
    const Words& words = WordsFor(setup.direction);
    const bool capture = setup.direction == Direction::Capture;
    stream_ = pa_stream_new(connection_->Context(), setup.name, &setup.format, setup.channels);
    if (!stream_)
        return Fail(error, std::string(words.cannot) + ": " + connection_->LastServerError());
    // Set before connecting, so that no change of state is missed.
    pa_stream_set_state_callback(stream_, &PulseStream::State, this);
    if (capture)
        pa_stream_set_read_callback(stream_, setup.data, setup.owner);
    else
        pa_stream_set_write_callback(stream_, setup.data, setup.owner);
    // A named device that goes (a USB sound card unplugged) ends the stream rather than
    // moving it silently to whatever else is there: the listener is told.
    const auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_ADJUST_LATENCY |
                                                      (setup.device.empty() ? 0 : PA_STREAM_DONT_MOVE));
    // To libpulse a null name means the server's default device.
    const char* device = setup.device.empty() ? nullptr : setup.device.c_str();
    const int connected = capture ? pa_stream_connect_record(stream_, device, &setup.buffer, flags)
                                  : pa_stream_connect_playback(stream_, device, &setup.buffer, flags, nullptr, nullptr);
    if (connected < 0)
        return Fail(error, std::string(words.cannot) + ": " + connection_->LastServerError());
    const bool settled = connection_->WaitFor(
        [&] {
            const auto state = pa_stream_get_state(stream_);
            return state == PA_STREAM_READY || state == PA_STREAM_FAILED || state == PA_STREAM_TERMINATED;
        },
        PulseConnection::kTimeout);
    if (!settled || pa_stream_get_state(stream_) != PA_STREAM_READY) {
        // Gives, for example: cannot play to output "x": followed by the server's error.
        const std::string what = setup.device.empty() ? std::string(words.defaultDevice)
                                                      : std::string(words.namedDevice) + " \"" + setup.device + "\"";
        return Fail(error, std::string(words.cannot) + " " + words.fromOrTo + " " + what + ": " +
                               connection_->LastServerError());
    }
    return true;
}

void PulseStream::State(pa_stream* stream, void* self)
{
    auto* s = static_cast<PulseStream*>(self);
    const auto state = pa_stream_get_state(stream);
    // A stream that fails before it was ever ready is reported by Open, not as a loss.
    if ((state == PA_STREAM_FAILED || state == PA_STREAM_TERMINATED) && s->everReady_)
        s->Lost(std::string(WordsFor(s->direction_).gone) + " went away (" + s->connection_->LastServerError() + ")");
    if (state == PA_STREAM_READY)
        s->everReady_ = true;
    pa_threaded_mainloop_signal(s->connection_->Loop(), 0);
}

void PulseStream::Lost(const std::string& why)
{
    // Stream and connection may both report the same loss; the first one counts until Start clears
    // the flag.
    if (failed_.exchange(true))
        return;
    SetError(why);
    if (lost_)
        lost_();
}

bool PulseStream::Fail(std::string* error, const std::string& why)
{
    // Leaves failed_ alone, which stands for the loss of a running stream.
    SetError(why);
    if (error)
        *error = why;
    return false;
}

std::string PulseStream::LastError() const
{
    std::lock_guard lock(errorMutex_);
    return error_;
}

void PulseStream::SetError(const std::string& why)
{
    std::lock_guard lock(errorMutex_);
    error_ = why;
}

}  // namespace varnox
