// What a front end is told when the session changes: each kind of change by itself, so it redraws just that.
#pragma once

#include <string>

namespace varnox {

// Told synchronously on the event thread. The panel's changes come inside the operation,
// as each happens, before the stream that follows it, so a front end shows at each send
// what the panel shows there. Every method does nothing unless overridden: a front end
// takes the changes it draws.
class SessionListener {
public:
    virtual ~SessionListener() = default;

    virtual void BandEdgesChanged() {}    // the band's edge texts (Rx().EdgesRow())
    virtual void ReadoutChanged() {}      // the readout on show (Rx().ShownReadoutKhz())
    virtual void CountRangeChanged() {}   // the count's range and page step
    virtual void CountChanged() {}
    virtual void OffsetChanged() {}       // the display offset
    virtual void TrimChanged() {}         // the crystal trim
    virtual void PreselectorChanged() {}
    virtual void InputChanged() {}
    virtual void AttenuatorChanged() {}

    // The dial (where the demodulator listens) or the local oscillator moved, by whatever
    // change: a count, a band, the offset, the fine part, listening on or off.
    virtual void DialChanged() {}
    virtual void DemodulatorChanged() {}      // the mode or the passband
    virtual void ListenSettingsChanged() {}   // any other listening setting
    virtual void ListeningChanged() {}        // listening began or ended
    // A receiver beside the first (2 to 4) was added, removed, tuned or set, or the
    // passband no longer (or again) reaches its dial.
    virtual void SideReceiverChanged(int /*number*/) {}

    // An adapter call failed; its box is about to be shown.
    virtual void AdapterFailed(const std::string& /*text*/) {}

    // A rig client's set is about to run: remote control takes the receiver, and whatever
    // tunes by itself (a scan) lets go of it.
    virtual void RemoteSet() {}

    // The gate: a modal loop is about to open (whatever holds a press lets go), and an
    // action has ended with its boxes (the moment to redraw what it changed, or to carry
    // out a close that waited).
    virtual void NestedLoopOpening() {}
    virtual void ActionEnded() {}
};

}  // namespace varnox
