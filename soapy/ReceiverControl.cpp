#include "soapy/ReceiverControl.h"

#include "tuning/BandPlan.h"
#include "tuning/FrequencyPlan.h"
#include "tuning/Preselector.h"

namespace varnox {

ReceiverControl::ReceiverControl(FtDriver& driver, ErrorReporter& reporter, Pause& pause,
                                 std::optional<std::string> adapterSerialNumber)
    : receiver_(driver, reporter, pause, std::move(adapterSerialNumber))
{
}

bool ReceiverControl::Reached(unsigned long long failedBefore) const
{
    return receiver_.FailedCalls() == failedBefore;
}

bool ReceiverControl::Start()
{
    const auto failed = receiver_.FailedCalls();
    receiver_.SetOutputDivider(StartBand);
    receiver_.SetBandScale(StartBand);
    receiver_.SetCount(StartTuningCount);
    receiver_.SelectInput(0);
    receiver_.ApplyTuning(trim_);
    return Reached(failed);
}

std::optional<bool> ReceiverControl::TuneToHz(double hz)
{
    const std::optional<FrequencyPlan> plan = PlanFrequency(hz, receiver_.BandInForce(), 0);
    if (!plan)
        return std::nullopt;
    const auto failed = receiver_.FailedCalls();
    // As the band button does: the new band goes out with the count in force, clamped to
    // the band's range as the tuning bar clamps it, then the count.
    if (plan->row != receiver_.BandInForce()) {
        const BandRow& band = BandTable[plan->row];
        receiver_.SetOutputDivider(plan->row);
        receiver_.SetBandScale(plan->row);
        receiver_.ApplyTuning(trim_);
        const int count = receiver_.Tuning().PllCount;
        if (count < band.Min || count > band.Max) {
            receiver_.SetCount(count < band.Min ? band.Min : band.Max);
            receiver_.ApplyTuning(trim_);
        }
    }
    if (receiver_.Tuning().PllCount != plan->count || !receiver_.LastStreamReachedAdapter()) {
        receiver_.SetCount(plan->count);
        receiver_.ApplyTuning(trim_);
    }
    return Reached(failed);
}

bool ReceiverControl::SelectInput(int code)
{
    const auto failed = receiver_.FailedCalls();
    receiver_.SelectInput(code);
    receiver_.ApplyTuning(trim_);
    return Reached(failed);
}

bool ReceiverControl::SelectAttenuator(int code)
{
    const auto failed = receiver_.FailedCalls();
    receiver_.SelectAttenuator(code);
    receiver_.ApplyTuning(trim_);
    return Reached(failed);
}

bool ReceiverControl::ChangeTrim(int trim)
{
    const auto failed = receiver_.FailedCalls();
    trim_ = trim;
    receiver_.ApplyTuning(trim_);
    return Reached(failed);
}

bool ReceiverControl::ChangePreselector(int value)
{
    if (value == preselector_)
        return true;
    const auto failed = receiver_.FailedCalls();
    preselector_ = value;
    receiver_.WritePreselector(value);
    return Reached(failed);
}

bool ReceiverControl::TrackPreselector()
{
    return ChangePreselector(TrackedPreselectorValue(receiver_.Tuning().PllCount, receiver_.Tuning().BandFactor));
}

int ReceiverControl::Input() const { return receiver_.Tuning().InputIndex; }
int ReceiverControl::Attenuator() const { return receiver_.Tuning().AttenIndex; }

double ReceiverControl::LocalOscillatorHz() const { return receiver_.ReadoutHz(0); }

}  // namespace varnox
