#include "receiver/Receiver.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "switching/SignalPath.h"
#include "tuning/BandPlan.h"
#include "tuning/ClockGenerator.h"
#include "tuning/EepromStore.h"
#include "tuning/Frequency.h"
#include "tuning/Preselector.h"

namespace varnox {

namespace {

// The tuning bar's range as the panel was drawn; the start-up replaces it before anyone sees it.
constexpr int DesignedCountMin = 160;
constexpr int DesignedCountMax = 1600;
constexpr int StartTrim = 127;
constexpr int StartPreselector = 55;

}  // namespace

// One operation of a front end: what it sent is counted, and the state before it is kept
// for reads made from inside it (an error box's loop) while it is half applied.
class Receiver::Operation {
public:
    explicit Operation(Receiver& rx)
        : rx_(rx), streamsBefore_(rx.adapter_.StreamsSent), failedBefore_(rx.adapter_.FailedCalls)
    {
        ++rx_.operations_;
    }
    ~Operation()
    {
        if (--rx_.operations_ == 0)
            rx_.Commit();
    }
    Operation(const Operation&) = delete;
    Operation& operator=(const Operation&) = delete;

    Sent Result() const
    {
        return {static_cast<int>(rx_.adapter_.StreamsSent - streamsBefore_), rx_.adapter_.FailedCalls == failedBefore_};
    }

private:
    Receiver& rx_;
    std::uint64_t streamsBefore_;
    std::uint64_t failedBefore_;
};

Receiver::Receiver(FtDriver& driver, ErrorReporter& reporter, Pause& pause,
                   std::optional<std::string> adapterSerialNumber)
    : stream_(std::make_unique<SampleStream>()),
      adapter_(driver, reporter, *stream_),
      link_{*stream_, adapter_, pause},
      count_(StartTuningCount),
      countMin_(DesignedCountMin),
      countMax_(DesignedCountMax),
      offsetKhz_(StartOffsetKhz),
      trim_(StartTrim),
      preselector_(StartPreselector)
{
    adapter_.AdapterSerialNumber = std::move(adapterSerialNumber);
    Commit();
}

void Receiver::Tell(ReceiverChange change)
{
    if (listener_ != nullptr)
        listener_->ReceiverChanged(change);
}

void Receiver::Commit()
{
    committed_.hz = varnox::ReadoutHz(count_, tuning_.BandFactor, offsetKhz_);
    committed_.loHz = varnox::ReadoutHz(count_, tuning_.BandFactor, 0);
}

void Receiver::ApplyTuning() { varnox::ApplyTuning(tuning_, link_, trim_); }

void Receiver::ShowReadoutWithOffset()
{
    shownKhz_ = varnox::ReadoutKhz(tuning_.PllCount, tuning_.BandFactor) + offsetKhz_;
    Tell(ReceiverChange::Readout);
}

Sent Receiver::Start(const std::optional<FrequencyPlan>& plan, std::optional<int> offsetKhz, int fineHz)
{
    Operation op(*this);
    if (offsetKhz)
        offsetKhz_ = std::clamp(*offsetKhz, -OffsetReachKhz, OffsetReachKhz);
    fineHz_ = listening_ ? std::clamp(fineHz, -500, 499) : 0;
    const std::size_t row = plan ? plan->row : StartBand;
    const BandRow& band = BandTable[row];
    tuning_.OutputDivider = band.OutputDivider;
    tuning_.BandFactor = band.BandFactor;
    tuning_.HighBand = band.HighBand;
    edgesRow_ = row;
    Tell(ReceiverChange::BandEdges);
    // The start count 1212 lies inside the start band's range, so no count change runs;
    // a plan's count is installed as it is, with its row's page step, and none runs either.
    countMax_ = band.Max;
    countMin_ = band.Min;
    if (plan) {
        count_ = std::clamp(plan->count, band.Min, band.Max);
        pageStep_ = band.LargeChange;
    }
    Tell(ReceiverChange::CountRange);
    Tell(ReceiverChange::Count);
    Tell(ReceiverChange::Offset);
    tuning_.PllCount = count_;
    ShowReadoutWithOffset();
    varnox::SelectInput(tuning_, *stream_, 0);
    ApplyTuning();
    return op.Result();
}

void Receiver::SetRange(int min, int max)
{
    // As a scroll bar takes a range: the maximum never below the minimum, and a count
    // outside it moves to the nearer end, which is a change of the count.
    countMin_ = min;
    countMax_ = std::max(min, max);
    Tell(ReceiverChange::CountRange);
    MoveCount(count_);
}

void Receiver::MoveCount(int count)
{
    const int clamped = std::clamp(count, countMin_, countMax_);
    if (clamped == count_)
        return;
    count_ = clamped;
    Tell(ReceiverChange::Count);
    RunCountChange();
}

void Receiver::RunCountChange()
{
    tuning_.PllCount = count_;
    ShowReadoutWithOffset();
    ApplyTuning();
}

Sent Receiver::SelectBand(std::size_t row)
{
    Operation op(*this);
    const BandRow& band = BandTable[row];
    tuning_.OutputDivider = band.OutputDivider;
    edgesRow_ = row;
    Tell(ReceiverChange::BandEdges);
    tuning_.BandFactor = band.BandFactor;
    tuning_.HighBand = band.HighBand;
    // Without the offset: the next move of the count or the offset brings it back.
    shownKhz_ = varnox::ReadoutKhz(count_, tuning_.BandFactor);
    Tell(ReceiverChange::Readout);
    ApplyTuning();
    // Max before Min, so the range is never inverted whatever band was in force. If the
    // count has to move into the new range, its change runs inside and tunes a second time.
    SetRange(std::min(countMin_, band.Max), band.Max);
    SetRange(band.Min, std::max(countMax_, band.Min));
    pageStep_ = band.LargeChange;
    Tell(ReceiverChange::CountRange);
    if (row == StartBand)
        TrackPreselector();
    return op.Result();
}

Sent Receiver::ChangeCount(int count)
{
    Operation op(*this);
    const int clamped = std::clamp(count, countMin_, countMax_);
    if (clamped != count_) {
        count_ = clamped;
        Tell(ReceiverChange::Count);
    }
    RunCountChange();
    return op.Result();
}

void Receiver::ChangeOffset(int offsetKhz)
{
    Operation op(*this);
    offsetKhz_ = std::clamp(offsetKhz, -OffsetReachKhz, OffsetReachKhz);
    Tell(ReceiverChange::Offset);
    tuning_.PllCount = count_;
    ShowReadoutWithOffset();
}

Sent Receiver::ChangeTrim(int trim)
{
    Operation op(*this);
    trim_ = std::clamp(trim, 0, 255);
    Tell(ReceiverChange::Trim);
    ApplyTuning();
    return op.Result();
}

Sent Receiver::ChangePreselector(int value)
{
    Operation op(*this);
    preselector_ = std::clamp(value, 0, 255);
    Tell(ReceiverChange::Preselector);
    stream_->SampleCount = 0;
    varnox::WritePreselector(link_, preselector_);
    return op.Result();
}

Sent Receiver::TrackPreselector()
{
    Operation op(*this);
    const int value = TrackedPreselectorValue(count_, tuning_.BandFactor);
    if (value != preselector_)
        ChangePreselector(value);
    return op.Result();
}

Sent Receiver::SelectInput(int inputCode)
{
    Operation op(*this);
    varnox::SelectInput(tuning_, *stream_, inputCode);
    Tell(ReceiverChange::Input);
    ApplyTuning();
    return op.Result();
}

Sent Receiver::SelectAttenuator(int stepCode)
{
    Operation op(*this);
    varnox::SelectAttenuator(tuning_, *stream_, stepCode);
    Tell(ReceiverChange::Attenuator);
    ApplyTuning();
    return op.Result();
}

Sent Receiver::StoreTuning()
{
    Operation op(*this);
    varnox::StoreTuning(tuning_, link_, trim_);
    return op.Result();
}

ImageReadOutcome Receiver::ReadImageFile(const std::string& path) { return varnox::ReadImageFile(path, image_); }

Sent Receiver::UploadImage(std::uint8_t chipAddress, UploadProgress& progress)
{
    Operation op(*this);
    varnox::UploadImage(tuning_, link_, image_, chipAddress, progress);
    return op.Result();
}

Sent Receiver::TuneTo(const FrequencyPlan& plan)
{
    Operation op(*this);
    if (plan.row != BandInForce())
        SelectBand(plan.row);
    if (std::clamp(plan.count, countMin_, countMax_) != count_)
        MoveCount(plan.count);
    else if (!adapter_.LastStreamReached)
        RunCountChange();
    else
        ShowReadoutWithOffset();
    return op.Result();
}

std::optional<DialPlan> Receiver::Plan(double hz, DialAim aim) const
{
    return PlanDial(hz, {BandInForce(), count_, offsetKhz_}, aim);
}

Sent Receiver::Apply(const DialPlan& plan)
{
    Operation op(*this);
    if (plan.retune)
        TuneTo(FrequencyPlan{plan.row, plan.count});
    if (plan.offsetKhz != offsetKhz_)
        ChangeOffset(plan.offsetKhz);
    const int fine = listening_ ? std::clamp(plan.fineHz, -500, 499) : 0;
    if (fine != fineHz_) {
        fineHz_ = fine;
        Tell(ReceiverChange::Dial);
    }
    return op.Result();
}

void Receiver::SetListening(bool listening)
{
    if (listening == listening_)
        return;
    listening_ = listening;
    fineHz_ = 0;
    Tell(ReceiverChange::Dial);
}

double Receiver::DialHz() const
{
    if (!listening_)
        return FrequencyHz();
    return LocalOscillatorHz() + DialFromLocalOscillatorHz();
}

std::size_t Receiver::BandInForce() const { return RowOfBandFactor(tuning_.BandFactor).value_or(StartBand); }

double Receiver::ReadoutKhz() const { return varnox::ReadoutKhz(tuning_.PllCount, tuning_.BandFactor); }

bool Receiver::HalfApplied() const
{
    // Only a band change opens a box between its steps with the new band's scale and a
    // count its range has not yet taken in; every other moment is a state the panel shows.
    const BandRow& band = BandTable[BandInForce()];
    return operations_ > 0 && (count_ < band.Min || count_ > band.Max);
}

double Receiver::FrequencyHz() const
{
    if (HalfApplied())
        return committed_.hz;
    return varnox::ReadoutHz(count_, tuning_.BandFactor, offsetKhz_);
}

double Receiver::LocalOscillatorHz() const
{
    if (HalfApplied())
        return committed_.loHz;
    return varnox::ReadoutHz(count_, tuning_.BandFactor, 0);
}

}  // namespace varnox
