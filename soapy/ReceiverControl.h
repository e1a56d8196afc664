// What the SoapySDR device asks of the receiver, in one place: each call is one step that
// may send, and says whether everything it sent reached the adapter.
#pragma once

#include <optional>
#include <string>

#include "adapter/ErrorReporter.h"
#include "adapter/FtDriver.h"
#include "adapter/Pause.h"
#include "session/Session.h"

namespace varnox {

// A front end of its own session: the device has no event loop, and runs each step of its
// host's at once (no step of it opens a nested loop, its boxes being log lines).
class ReceiverControl {
public:
    ReceiverControl(FtDriver& driver, ErrorReporter& reporter, Pause& pause,
                    std::optional<std::string> adapterSerialNumber);

    // The receiver's start-up tuning (2...10 MHz, count 1212, In1, trim 127), with no
    // display offset: the local oscillator is the stream's centre.
    bool Start();
    // A stream centred on hz: the local oscillator at the count nearest it, the rest in
    // software (DialFromLocalOscillatorHz); nullopt outside 130 kHz...30 MHz, and then
    // nothing is sent.
    std::optional<bool> TuneToHz(double hz);
    // Where the stream's centre lies from the local oscillator, in Hz.
    int DialFromLocalOscillatorHz() const;
    bool SelectInput(int code);        // 0..7 = In1..In8, then the tuning
    bool SelectAttenuator(int code);   // 0, 1, 2 = 0, -10, -20 dB, then the tuning
    bool ChangeTrim(int trim);         // 0..255, then the tuning
    bool ChangePreselector(int value); // 0..255: one converter write when it changes
    bool TrackPreselector();           // the curve's value for the tuning in force

    int Input() const;
    int Attenuator() const;
    int Trim() const;
    int Preselector() const;
    double LocalOscillatorHz() const;

private:
    // Runs what the session hands it at once: nothing is ever posted to it.
    class AtOnce final : public EventLoop {
    public:
        void Later(std::function<void()> task) override { task(); }
    };

    AtOnce loop_;
    Session session_;
    Receiver& receiver_;
    bool converterWritten_ = false;
};

}  // namespace varnox
