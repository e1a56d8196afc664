// The capture sources and outputs the sound server offers, by name and description.
#include "sound/IqSource.h"
#include "sound/PulseConnection.h"

namespace varnox {
namespace {

struct Listing {
    std::vector<SoundDevice> devices;
    bool done = false;
    pa_threaded_mainloop* loop = nullptr;
};

template <typename Info>
void Collect(pa_context*, const Info* info, int eol, void* data)
{
    auto* listing = static_cast<Listing*>(data);
    if (eol != 0 || !info) {
        listing->done = true;
        pa_threaded_mainloop_signal(listing->loop, 0);
        return;
    }
    listing->devices.push_back({info->name ? info->name : "", info->description ? info->description : ""});
}

template <typename Start>
std::vector<SoundDevice> List(std::string* error, Start start)
{
    // One deadline for connecting and listing: a server that stops answering costs the
    // lister no more than PulseConnection::kTimeout.
    const auto deadline = PulseConnection::FromNow();
    PulseConnection connection("VarnoxSDR");
    if (!connection.Connect(error, deadline)) return {};
    Listing listing;
    listing.loop = connection.Loop();
    pa_threaded_mainloop_lock(connection.Loop());
    pa_operation* operation = start(connection.Context(), &listing);
    const bool ok = operation && connection.WaitFor([&] { return listing.done; }, deadline);
    if (operation) {
        pa_operation_cancel(operation);  // a no-op when it finished; stops the callback when it did not
        pa_operation_unref(operation);
    }
    const std::string why = !operation || connection.Lost() ? connection.LastServerError() : "it did not answer";
    pa_threaded_mainloop_unlock(connection.Loop());
    if (!ok) {
        if (error) *error = "the sound server did not list its devices: " + why;
        return {};
    }
    return listing.devices;
}

}  // namespace

std::vector<SoundDevice> ListCaptureSources(std::string* error)
{
    // Monitors of outputs are sources too: a program's I/Q can be played into one output
    // and captured from its monitor.
    return List(error, [](pa_context* c, Listing* l) {
        return pa_context_get_source_info_list(c, &Collect<pa_source_info>, l);
    });
}

std::vector<SoundDevice> ListOutputs(std::string* error)
{
    return List(error, [](pa_context* c, Listing* l) {
        return pa_context_get_sink_info_list(c, &Collect<pa_sink_info>, l);
    });
}

}  // namespace varnox
