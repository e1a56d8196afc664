// The receiver as its front ends see it: the one object that holds the tuning and drives the adapter.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "adapter/BusLink.h"
#include "adapter/D2XXUnit.h"
#include "adapter/ErrorReporter.h"
#include "adapter/FtDriver.h"
#include "adapter/Pause.h"
#include "bus/SampleStream.h"
#include "receiver/ReceiverChange.h"
#include "tuning/DialPlan.h"
#include "tuning/FrequencyPlan.h"
#include "tuning/TuningState.h"
#include "upload/ImageUpload.h"

namespace varnox {

// What one operation sent, and whether all of it reached the adapter.
struct Sent {
    int streams = 0;
    bool reachedAdapter = true;
    // Nothing was done: the local oscillator is held for the receivers beside the first.
    bool held = false;
};

// The session (session/Session) owns the one receiver of a run; its front ends control the
// receiver only through this class. It owns the whole tuning: the band
// in force, the count and its range, the display offset, the crystal trim, the
// preselector value, the input and the attenuator step, and the configuration image, with
// the stream under construction, the adapter unit and the bus link, one of each for the
// whole run; every stream goes to the adapter chosen when it was made.
//
// Each operation runs its steps in the panel's order, and the steps that move the count
// (a band's range clamping it, a tuning to a frequency) run the count's own change inside
// them, exactly where a scroll bar's setter would. A front end that draws the receiver
// hears of every change as it happens, before the stream that follows it goes out, so the
// screen shows at each send what the panel shows there.
//
// Calls come from one thread. A read made while an operation is under way (from inside an
// error box that the operation opened) answers the state as it stands, or, while a band
// change is half applied (the new scale, the count not yet in its range), the state before
// the operation: never a state that no step of the panel shows.
class Receiver {
public:
    // adapterSerialNumber: every stream goes to that adapter only; none means device index 0.
    Receiver(FtDriver& driver, ErrorReporter& reporter, Pause& pause,
             std::optional<std::string> adapterSerialNumber = std::nullopt);
    Receiver(const Receiver&) = delete;
    Receiver& operator=(const Receiver&) = delete;

    // Who redraws after each change; one at a time, none to stop.
    void SetListener(ReceiverListener* listener) { listener_ = listener; }

    // The start-up: the start band (or the plan's) with its range, the count, the offset
    // (the start offset unless given), input In1, and one tuning. A plan's count is taken as
    // it is, with its row's page step, and no count change runs.
    // A fine part is kept only while listening.
    Sent Start(const std::optional<FrequencyPlan>& plan = std::nullopt, std::optional<int> offsetKhz = std::nullopt,
               int fineHz = 0);

    // A band button: divider, edges, scale, the readout without the offset, one tuning with
    // the count as it is, then the row's range (Max before Min; a count that has to move
    // runs its change inside), the page step, and in the start band the preselector.
    Sent SelectBand(std::size_t row);
    // The count's change: stored, shown with the offset, tuned. Clamped into the range.
    Sent ChangeCount(int count);
    // The offset's change: shown, nothing sent.
    void ChangeOffset(int offsetKhz);
    // The trim's change: the whole tuning again.
    Sent ChangeTrim(int trim);
    // The preselector's change: one converter write.
    Sent ChangePreselector(int value);
    // The preselector to its curve for the count in force; sends only if the value moves.
    Sent TrackPreselector();
    // An input or attenuator button: the lines, then the whole tuning carrying them.
    Sent SelectInput(int inputCode);
    Sent SelectAttenuator(int stepCode);
    // The tuning in force into the clock generator's EEPROM.
    Sent StoreTuning();
    ImageReadOutcome ReadImageFile(const std::string& path);
    Sent UploadImage(std::uint8_t chipAddress, UploadProgress& progress);

    // A band button where the row differs, then the count moved there as a drag would.
    // Where the count is there already, nothing is sent and the readout shows the
    // frequency with the offset; unless the last stream did not reach the adapter: then
    // the same tuning goes again.
    Sent TuneTo(const FrequencyPlan& plan);
    // Where a frequency goes from the state in force (tuning/DialPlan), without going there.
    std::optional<DialPlan> Plan(double hz, DialAim aim) const;
    // A plan in one operation: the tuning (TuneTo) when the plan retunes, then the offset as
    // its bar would move it, then the fine part (kept only while listening).
    Sent Apply(const DialPlan& plan);

    // Listening: the receiver's own I/Q is demodulated at the dial, which is the local
    // oscillator + the display offset + a fine part (-500 .. +499 Hz). The offset bar moves
    // the dial with it; a count or band change moves the dial with the local oscillator.
    // Not listening, the dial is the readout with the offset and the fine part is 0.
    void SetListening(bool listening);
    bool Listening() const { return listening_; }
    // Where the demodulator listens, in Hz; the readout to the kHz, plus the fine part.
    double DialHz() const;
    // The dial from the local oscillator, in Hz: where the demodulator sits in the I/Q.
    int DialFromLocalOscillatorHz() const { return offsetKhz_ * 1000 + fineHz_; }
    int FineHz() const { return fineHz_; }

    // The state, as the panel shows it.
    std::size_t BandInForce() const;
    // Whose edge texts are on show: the band in force, or the designed ones (none) before start.
    std::optional<std::size_t> EdgesRow() const { return edgesRow_; }
    int Count() const { return count_; }
    int CountMin() const { return countMin_; }
    int CountMax() const { return countMax_; }
    int CountPageStep() const { return pageStep_; }
    int OffsetKhz() const { return offsetKhz_; }
    int Trim() const { return trim_; }
    int Preselector() const { return preselector_; }
    int Input() const { return tuning_.InputIndex; }
    int Attenuator() const { return tuning_.AttenIndex; }
    // The readout on show, in kHz: with the offset, except after a band button that left
    // the count where it was.
    double ShownReadoutKhz() const { return shownKhz_; }
    // Without the display offset.
    double ReadoutKhz() const;
    // The receiver's frequency with the offset, in Hz: what a remote client reads. Inside
    // a half-applied band change, the state before it.
    double FrequencyHz() const;
    // The quadrature local oscillator: count x BandFactor / 4, in Hz, no offset.
    double LocalOscillatorHz() const;

    const TuningState& Tuning() const { return tuning_; }
    // The adapter's eight lines as the next stream starts them.
    std::uint32_t Lines() const { return stream_->PortByte; }
    bool LastStreamReachedAdapter() const { return adapter_.LastStreamReached; }
    std::uint64_t FailedCalls() const { return adapter_.FailedCalls; }

    // The parts themselves, for checking a module below the receiver on them (the core
    // tests do); front ends use the calls above.
    struct Parts {
        TuningState& Tuning;
        SampleStream& Stream;
        D2XXUnit& Adapter;
        BusLink& Link;
        ImageData& Image;
    };
    Parts PartsForChecks() { return {tuning_, *stream_, adapter_, link_, image_}; }

private:
    class Operation;
    struct Committed {
        double hz = 0;
        double loHz = 0;
    };

    void Tell(ReceiverChange change);
    void ApplyTuning();
    void SetRange(int min, int max);
    void MoveCount(int count);
    void RunCountChange();
    void ShowReadoutWithOffset();
    void Commit();
    bool HalfApplied() const;

    TuningState tuning_;
    // 64 KiB: on the heap, so a receiver can live on any stack.
    std::unique_ptr<SampleStream> stream_;
    D2XXUnit adapter_;
    BusLink link_;
    ImageData image_;
    ReceiverListener* listener_ = nullptr;

    std::optional<std::size_t> edgesRow_;
    int count_;
    int countMin_;
    int countMax_;
    int pageStep_ = 1;
    int offsetKhz_;
    int trim_;
    int preselector_;
    double shownKhz_ = 0;

    bool listening_ = false;
    int fineHz_ = 0;

    int operations_ = 0;
    int streams_ = 0;
    Committed committed_;
};

}  // namespace varnox
