// The one session of the receiver that every front end drives: the receiver, the queue of actions, the dial and the listening settings.
#pragma once

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "adapter/ErrorReporter.h"
#include "adapter/FtDriver.h"
#include "adapter/Pause.h"
#include "demod/ListenSettings.h"
#include "demod/ListenTarget.h"
#include "receiver/Receiver.h"
#include "session/ActionGate.h"
#include "session/EventLoop.h"
#include "session/SessionListener.h"
#include "session/SideReceivers.h"
#include "tuning/DialPlan.h"

namespace varnox {

// The main window, the Stations window, the Listen window, the remote target and the
// SoapySDR device are front ends of one session: each asks it and listens to it, and none
// reaches another to tune. Everything that may reach the adapter runs as an action of the
// gate; the operations below are called from inside one (or from a host that runs one
// step at a time, as the SoapySDR device does). One thread: the event loop's.
//
// Every frequency a front end sets goes through TuneToHz: one plan (tuning/DialPlan), one
// operation of the receiver. The listening settings are held here once and handed, with
// the dial's place in the passband, to whoever demodulates (Attach).
class Session final : private ReceiverListener {
public:
    // adapterSerialNumber: every stream goes to that adapter only; none means device index 0.
    Session(FtDriver& driver, ErrorReporter& boxes, Pause& pause, EventLoop& loop,
            std::optional<std::string> adapterSerialNumber = std::nullopt);
    ~Session() override;
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    ActionGate& Gate() { return gate_; }
    // The receiver, for the panel's own operations (a band button, a bar, the EEPROM) and
    // for reading its state.
    Receiver& Rx() { return receiver_; }
    const Receiver& Rx() const { return receiver_; }

    // Told of every change from now on, in the order added; a listener removes itself
    // before it goes.
    void AddListener(SessionListener& listener);
    void RemoveListener(SessionListener& listener);

    // A box that is not the adapter's (a file that cannot be read), as a nested loop.
    void ShowError(const std::string& text);

    // A rig client's set comes (before it runs): told to the listeners as RemoteSet.
    void RemoteSetComing();

    // A frequency from any front end: while listening the dial lands on it to the Hz,
    // otherwise the readout comes nearest, as a band button and the tuning bar would take
    // it there. Outside the receiver's range: nothing, and nothing is sent or changed.
    // While receivers beside the first are there, a frequency the local oscillator in
    // force cannot reach is refused (`held`), so that they are not retuned under them.
    std::optional<Sent> TuneToHz(double hz);
    // Where TuneToHz would go from the state in force.
    std::optional<DialPlan> Plan(double hz) const;
    // The local oscillator nearest hz, the rest as the dial's place: a stream centred on hz.
    std::optional<Sent> CentreOn(double hz);
    // Where the demodulator listens: the dial while listening, else the readout with the
    // offset (the state before an operation still under way).
    double DialHz() const { return receiver_.DialHz(); }

    // Listening on or off: the fine part of the dial lives only while listening.
    void SetListening(bool listening);
    bool Listening() const { return receiver_.Listening(); }

    const ListenSettings& Settings() const { return settings_; }
    // The mode and passband, kept whether listening or not. As a real rig keeps a passband
    // for each mode: 0 is the mode's default, -1 the width that mode last had (its default
    // until one was set), others are brought inside Min..Max and kept for that mode.
    void SetDemodulator(Mode mode, int passbandHz);
    // The width each mode last had, to keep across runs and to put back.
    int LastPassbandHz(Mode mode) const { return lastPassbandHz_[static_cast<std::size_t>(mode)]; }
    void RememberPassbandHz(Mode mode, int passbandHz);
    // Whether anyone set the demodulator since the start (else a window that opens puts its
    // own remembered setting in force).
    bool DemodulatorChosen() const { return demodulatorChosen_; }
    // Any other setting; a mode or passband changed here goes through SetDemodulator's rule.
    void ChangeSettings(const std::function<void(ListenSettings&)>& change);

    // What the listening measures now (the first attached that listens); nothing while
    // nobody listens.
    std::optional<ListenReadings> Readings() const;

    // Receiver `number` as the listener counts them: 1 the first (the calls above), 2 to 4
    // those beside it (Side()). For a front end that serves one of them, such as a rig
    // client's port.
    const ListenSettings& SettingsOf(int number) const;
    void SetDemodulatorOf(int number, Mode mode, int passbandHz);
    void ChangeSettingsOf(int number, const std::function<void(ListenSettings&)>& change);
    double DialHzOf(int number) const;
    std::optional<ListenReadings> ReadingsOf(int number) const;
    // A frequency for that receiver; one beside the first that is not there yet comes on
    // that dial. `held`: refused, the passband the receivers share does not reach it.
    std::optional<Sent> TuneReceiverToHz(int number, double hz);

    // The receivers beside the first (2 to 4), on the same local oscillator.
    SideReceivers& Side() { return side_; }
    const SideReceivers& Side() const { return side_; }
    // How far from the local oscillator the passband reaches, in Hz: half the I/Q's rate,
    // less the edges its anti-alias filter takes (the window sets it as it listens).
    int PassbandReachHz() const { return passbandReachHz_; }
    void SetPassbandReachHz(int hz);
    // For SideReceivers: one of them changed (added, removed, tuned, set, or left outside).
    void TellSideReceiverChanged(int number);

    // What the mirror correction learned, kept for each band and input: a band change or
    // another input starts from that place's last correction, and it lasts across runs
    // (the window keeps it in the settings file).
    std::map<std::string, std::string> LearnedMirrors();
    void RememberLearnedMirrors(const std::map<std::string, std::string>& learned);
    // A sweep of the band (the panorama) passes through bands and inputs in moments, on
    // I/Q that is half the last step's: held, nothing the engine reports is kept, so every
    // band and input keeps what it had learned before, and at the release the place in
    // force hands the engine its own again. Each band change still hands the engine that
    // band's learning, so the sweep sees each band with its own correction.
    void HoldLearnedMirrors(bool hold);

    // Whoever demodulates: told the dial's place and the settings now, and at every change.
    void Attach(ListenTarget& target);
    void Detach(ListenTarget& target);

private:
    // The adapter layer's boxes, each a nested loop of its action, told to the listeners first.
    class AdapterBoxes final : public ErrorReporter {
    public:
        explicit AdapterBoxes(Session& session) : session_(session) {}
        void ShowError(const std::string& text) override;

    private:
        Session& session_;
    };

    void ReceiverChanged(ReceiverChange change) override;
    template <typename Call>
    void TellAll(Call call);
    void TellDialIfMoved();
    std::string MirrorPlace() const;
    void KeepLearnedMirror();
    void MirrorPlaceIfMoved();
    void Apply(const ListenSettings& next);

    ErrorReporter& boxes_;
    ActionGate gate_;
    AdapterBoxes adapterBoxes_;
    Receiver receiver_;
    ListenSettings settings_;
    bool demodulatorChosen_ = false;
    std::array<int, std::size(AllModes)> lastPassbandHz_;
    std::vector<SessionListener*> listeners_;
    int telling_ = 0;
    std::vector<ListenTarget*> targets_;
    std::map<std::string, std::string> learnedMirrors_;
    SideReceivers side_{*this};
    int passbandReachHz_ = 21600;  // 48 kHz, as the listening starts
    std::string mirrorPlace_;
    bool mirrorsHeld_ = false;

    struct DialSeen {
        double dialHz = 0;
        double loHz = 0;
        bool listening = false;
        bool operator==(const DialSeen&) const = default;
    };
    DialSeen dialSeen_;
};

}  // namespace varnox
