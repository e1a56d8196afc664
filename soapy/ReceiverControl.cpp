#include "soapy/ReceiverControl.h"

#include "tuning/Preselector.h"

namespace varnox {

ReceiverControl::ReceiverControl(FtDriver& driver, ErrorReporter& reporter, Pause& pause,
                                 std::optional<std::string> adapterSerialNumber)
    : session_(driver, reporter, pause, loop_, std::move(adapterSerialNumber)), receiver_(session_.Rx())
{
    // The stream is the I/Q itself, heard at its centre: the dial.
    session_.SetListening(true);
}

// No display offset: the local oscillator is the stream's centre, and a frequency is
// planned to the count nearest it.
bool ReceiverControl::Start() { return receiver_.Start(std::nullopt, 0).reachedAdapter; }

std::optional<bool> ReceiverControl::TuneToHz(double hz)
{
    const std::optional<Sent> sent = session_.CentreOn(hz);
    if (!sent)
        return std::nullopt;
    return sent->reachedAdapter;
}

int ReceiverControl::DialFromLocalOscillatorHz() const { return receiver_.DialFromLocalOscillatorHz(); }

bool ReceiverControl::SelectInput(int code) { return receiver_.SelectInput(code).reachedAdapter; }

bool ReceiverControl::SelectAttenuator(int code) { return receiver_.SelectAttenuator(code).reachedAdapter; }

bool ReceiverControl::ChangeTrim(int trim) { return receiver_.ChangeTrim(trim).reachedAdapter; }

bool ReceiverControl::ChangePreselector(int value)
{
    // The receiver's start value was never written to the converter: the first value
    // goes out whatever it is.
    if (converterWritten_ && value == receiver_.Preselector())
        return true;
    converterWritten_ = true;
    return receiver_.ChangePreselector(value).reachedAdapter;
}

bool ReceiverControl::TrackPreselector()
{
    return ChangePreselector(TrackedPreselectorValue(receiver_.Count(), receiver_.Tuning().BandFactor));
}

int ReceiverControl::Input() const { return receiver_.Input(); }
int ReceiverControl::Attenuator() const { return receiver_.Attenuator(); }
int ReceiverControl::Trim() const { return receiver_.Trim(); }
int ReceiverControl::Preselector() const { return receiver_.Preselector(); }
double ReceiverControl::LocalOscillatorHz() const { return receiver_.LocalOscillatorHz(); }

}  // namespace varnox
