/*
 * Creates a null sink on the sound server over short-lived connections and unloads it again, and
 * wraps an audio sink so that the device exists before each start. Ensure looks the sink up by
 * name, takes over a marked one, leaves an unmarked one alone and loads a module when there is
 * none. Remove repeats the lookup and unloads what it finds only if the mark is there. Both send
 * their requests through Ask with the main loop locked, and the server's callbacks fill in
 * structures on the caller's stack. The flag ours_, guarded by the mutex, carries ownership from
 * Ensure to Remove.
 */
#include "sound/VirtualDevice.h"

#include <pulse/pulseaudio.h>

#include <functional>

#include "sound/PulseConnection.h"

namespace varnox {
namespace {

// The answer to a lookup: done says the server has replied, there that the sink exists. With done
// set and there false, the name is free.
struct Found {
    bool done = false;
    bool there = false;
    bool marked = false;
    std::uint32_t module = PA_INVALID_INDEX;
};

// An invalid index with done set is a refusal; without done, the server has not answered.
struct Loaded {
    bool done = false;
    std::uint32_t module = PA_INVALID_INDEX;
};

// Runs one request against the server and waits for its answer (lock held); false when no
// answer came in time.
bool Ask(PulseConnection& connection, pa_operation* operation, const std::function<bool()>& done,
         PulseConnection::Deadline deadline)
{
    if (!operation) return false;
    const bool answered = connection.WaitFor(done, deadline);
    // Callers pass pointers to their own locals as callback data, so no callback may run after
    // this returns.
    pa_operation_cancel(operation);  // a no-op once it finished; stops the callback when it did not
    pa_operation_unref(operation);
    return answered;
}

// True means only that the server answered; whether the sink exists is in found->there.
bool Look(PulseConnection& connection, const std::string& sinkName, Found* found, PulseConnection::Deadline deadline)
{
    struct Context {
        Found* found;
        pa_threaded_mainloop* loop;
    } context{found, connection.Loop()};
    pa_operation* operation = pa_context_get_sink_info_by_name(
        connection.Context(), sinkName.c_str(),
        [](pa_context*, const pa_sink_info* info, int eol, void* data) {
            auto* c = static_cast<Context*>(data);
            if (info) {
                c->found->there = true;
                c->found->module = info->owner_module;
                c->found->marked = pa_proplist_contains(info->proplist, VirtualDevice::kMark) == 1;
            }
            // For an existing sink the callback runs twice: first with info and eol 0, then with
            // null info and a positive eol. Only the closing call ends the wait.
            if (eol != 0 || !info) {
                c->found->done = true;
                pa_threaded_mainloop_signal(c->loop, 0);
            }
        },
        &context);
    // No such sink is an answer too (eol < 0, the error "no such entity").
    return Ask(connection, operation, [&] { return found->done; }, deadline);
}

}  // namespace

VirtualDevice::VirtualDevice(VirtualDeviceSpec spec, std::string clientName)
    : spec_(std::move(spec)), clientName_(std::move(clientName))
{}

VirtualDevice::~VirtualDevice() { Remove(); }

bool VirtualDevice::Ensure(std::string* error)
{
    // Held through the whole exchange with the server, so an Ensure and a Remove from different
    // threads cannot interleave.
    std::lock_guard lock(mutex_);
    // One deadline covers connecting, looking and loading together, so the steps do not add up
    // their timeouts.
    const auto deadline = PulseConnection::FromNow();
    const std::string cannot = "cannot make the device \"" + spec_.description + "\": ";
    PulseConnection connection(clientName_);
    if (!connection.Connect(error, deadline)) {
        if (error) *error = cannot + *error;
        return false;
    }
    pa_threaded_mainloop_lock(connection.Loop());
    Found found;
    bool ok = Look(connection, spec_.sinkName, &found, deadline);
    std::string why = ok ? "" : "the sound server did not answer";
    if (ok && found.there) {
        // Ours from an earlier run that ended without removing it, or the listener's own.
        if (found.marked) ours_ = true;
    } else if (ok) {
        // With one channel at 48000, the sink name varnoxsdr_audio gives
        // "sink_name=varnoxsdr_audio format=float32le rate=48000 channels=1", then the properties.
        // The single quotes hold the property list together as one argument, and the inner double
        // quotes let the description contain spaces.
        const std::string arguments = "sink_name=" + spec_.sinkName + " format=float32le rate=" +
                                      std::to_string(spec_.rate) + " channels=" + std::to_string(spec_.channels) +
                                      (spec_.channels == 2 ? " channel_map=front-left,front-right" : "") +
                                      " sink_properties='device.description=\"" + spec_.description + "\" " + kMark +
                                      "=" + spec_.sinkName + "'";
        Loaded loaded;
        struct Context {
            Loaded* loaded;
            pa_threaded_mainloop* loop;
        } context{&loaded, connection.Loop()};
        pa_operation* operation = pa_context_load_module(
            connection.Context(), "module-null-sink", arguments.c_str(),
            [](pa_context*, std::uint32_t index, void* data) {
                auto* c = static_cast<Context*>(data);
                c->loaded->module = index;
                c->loaded->done = true;
                pa_threaded_mainloop_signal(c->loop, 0);
            },
            &context);
        ok = Ask(connection, operation, [&] { return loaded.done; }, deadline);
        if (!ok) {
            why = "the sound server did not answer";
        } else if (loaded.module == PA_INVALID_INDEX) {
            ok = false;
            why = "the sound server has no null sink to offer (module-null-sink: " + connection.LastServerError() + ")";
        } else {
            ours_ = true;
        }
    }
    pa_threaded_mainloop_unlock(connection.Loop());
    if (!ok && error) *error = cannot + why;
    return ok;
}

void VirtualDevice::Remove()
{
    std::lock_guard lock(mutex_);
    if (!ours_) return;
    // A later call, such as the destructor's after an explicit Remove, returns at once unless
    // Ensure has set this again.
    ours_ = false;
    const auto deadline = PulseConnection::FromNow();
    PulseConnection connection(clientName_);
    std::string error;
    if (!connection.Connect(&error, deadline)) return;  // no server: nothing left to remove
    pa_threaded_mainloop_lock(connection.Loop());
    Found found;
    // The module index comes from this fresh lookup, not from the time of loading.
    if (Look(connection, spec_.sinkName, &found, deadline) && found.there && found.marked &&
        found.module != PA_INVALID_INDEX) {
        bool done = false;
        struct Context {
            bool* done;
            pa_threaded_mainloop* loop;
        } context{&done, connection.Loop()};
        Ask(connection,
            pa_context_unload_module(
                connection.Context(), found.module,
                [](pa_context*, int, void* data) {
                    auto* c = static_cast<Context*>(data);
                    *c->done = true;
                    pa_threaded_mainloop_signal(c->loop, 0);
                },
                &context),
            [&] { return done; }, deadline);
    }
    pa_threaded_mainloop_unlock(connection.Loop());
}

namespace {

class OnDevice final : public AudioSink {
public:
    OnDevice(std::shared_ptr<VirtualDevice> device, std::unique_ptr<AudioSink> sink)
        : device_(std::move(device)), sink_(std::move(sink))
    {}
    // If the device cannot be made, the sink is not started and the error is Ensure's.
    bool Start(std::string* error) override { return device_->Ensure(error) && sink_->Start(error); }
    // The device stays, so programs capturing its monitor keep it between starts.
    void Stop() override { sink_->Stop(); }
    std::size_t Write(const float* audio, std::size_t n) override { return sink_->Write(audio, n); }
    int Channels() const override { return sink_->Channels(); }
    std::uint64_t UnderrunFrames() const override { return sink_->UnderrunFrames(); }
    std::uint64_t DroppedFrames() const override { return sink_->DroppedFrames(); }
    bool Failed() const override { return sink_->Failed(); }
    std::string LastError() const override { return sink_->LastError(); }
    std::string WaitingFor() const override { return sink_->WaitingFor(); }
    std::string DeviceName() const override { return sink_->DeviceName(); }
    void Interrupt() override { sink_->Interrupt(); }
    double ClockCorrectionPpm() const override { return sink_->ClockCorrectionPpm(); }

private:
    // Declared before sink_ and so destroyed after it: the playing sink is gone before the last
    // reference can run Remove.
    std::shared_ptr<VirtualDevice> device_;
    std::unique_ptr<AudioSink> sink_;
};

}  // namespace

std::unique_ptr<AudioSink> OnVirtualDevice(std::shared_ptr<VirtualDevice> device, std::unique_ptr<AudioSink> sink)
{
    return std::make_unique<OnDevice>(std::move(device), std::move(sink));
}

}  // namespace varnox
