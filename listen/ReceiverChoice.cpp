/*
 * Keeps the number of the chosen receiver and works out where a new one can go, asking the session
 * afresh for dials, passband and which receivers exist. Add takes its frequency from PlaceForNew,
 * and Tune's result is what Refusal puts into words.
 */
#include "listen/ReceiverChoice.h"

#include <cmath>

#include "demod/SignalStrength.h"
#include "tuning/FrequencyPlan.h"

namespace varnox {

namespace {

QString Khz(double hz) { return QString::number(hz / 1000.0, 'f', 3) + QStringLiteral(" kHz"); }

// Replaces every hyphen, so pass only text in which each one is a minus sign.
QString Minus(QString text) { return text.replace(QLatin1Char('-'), QChar(0x2212)); }

// Two dials closer than this are one place for a new receiver: it would hear the same.
constexpr double SamePlaceHz = 500;

}  // namespace

// The stored number is checked at each call rather than reset when a receiver goes, so read the
// choice through here and not from chosen_.
int ReceiverChoice::Chosen() const { return Has(chosen_) ? chosen_ : 1; }

bool ReceiverChoice::Has(int number) const { return number == 1 || session_.Side().Has(number); }

bool ReceiverChoice::Choose(int number)
{
    if (!Has(number))
        return false;
    chosen_ = number;
    return true;
}

std::vector<int> ReceiverChoice::Numbers() const
{
    std::vector<int> numbers{1};
    for (int number : session_.Side().Numbers())
        numbers.push_back(number);
    return numbers;
}

bool ReceiverChoice::Reaches(double hz) const
{
    return InAdvertisedRange(hz) &&
           std::fabs(hz - session_.Rx().LocalOscillatorHz()) <= session_.PassbandReachHz();
}

// Receiver 1's dial counts too. Exactly SamePlaceHz apart is already free.
bool ReceiverChoice::Taken(double hz) const
{
    for (int number : Numbers())
        if (std::fabs(DialHz(number) - hz) < SamePlaceHz)
            return true;
    return false;
}

bool ReceiverChoice::InsidePassband(int number) const
{
    return number == 1 ? true : session_.Side().InsidePassband(number);
}

std::optional<double> ReceiverChoice::PlaceForNew(std::optional<double> askedHz) const
{
    // Receiver 1 is not in the side count, hence one less.
    if (session_.Side().Count() >= MostReceivers - 1)
        return std::nullopt;
    // An asked frequency is not tested against the other dials: the listener may put two receivers
    // on one place.
    if (askedHz && Reaches(*askedHz))
        return std::round(*askedHz);
    // Above the first receiver, then below it, a step further each time.
    const double first = DialHz(1);
    // From 6070000 this tries 6075000, 6065000, 6080000, 6060000 and so on. The limit is twice the
    // reach because the first dial may sit at one edge of the passband: with a reach of 20000 the
    // far edge is then 40000 away, eight steps.
    for (int steps = 1; steps * NewReceiverStepHz <= 2 * session_.PassbandReachHz(); ++steps)
        for (int sign : {+1, -1}) {
            const double hz = first + sign * steps * NewReceiverStepHz;
            if (Reaches(hz) && !Taken(hz))
                return hz;
        }
    return std::nullopt;
}

std::optional<int> ReceiverChoice::Add(std::optional<double> askedHz)
{
    const std::optional<double> hz = PlaceForNew(askedHz);
    if (!hz)
        return std::nullopt;
    // The session can still decline, and then the choice stays as it was.
    const std::optional<int> number = session_.Side().Add(*hz);
    if (number)
        chosen_ = *number;
    return number;
}

bool ReceiverChoice::RemoveChosen()
{
    const int number = Chosen();
    if (number == 1)
        return false;
    session_.Side().Remove(number);
    chosen_ = 1;
    return true;
}

// No result from the session means out of range; a result marked `held` means the dial stayed
// because the passband does not reach `hz`.
ReceiverChoice::Tuned ReceiverChoice::Tune(double hz)
{
    const std::optional<Sent> sent = session_.TuneReceiverToHz(Chosen(), hz);
    if (!sent)
        return Tuned::OutOfRange;
    return sent->held ? Tuned::OutsidePassband : Tuned::Done;
}

// Call it after a refused Tune, while the dial still shows where the receiver stayed. Any reason
// but OutOfRange gets the passband wording.
QString ReceiverChoice::Refusal(int number, double hz, Tuned why) const
{
    if (why == Tuned::OutOfRange)
        return QStringLiteral("Receiver %1 not tuned: %2 is outside the receiver's range.").arg(number).arg(Khz(hz));
    const double lo = session_.Rx().LocalOscillatorHz();
    const int reach = session_.PassbandReachHz();
    QString text = QStringLiteral("Receiver %1 stays at %2: %3 is outside the passband, %4 to %5.")
                       .arg(number)
                       .arg(Khz(DialHz(number)), Khz(hz))
                       .arg(QString::number((lo - reach) / 1000.0, 'f', 3), Khz(lo + reach));
    // The first receiver would take the local oscillator with it, and the others out of
    // their stations.
    if (number == 1)
        text += QStringLiteral(" Remove the other receivers to tune there.");
    return text;
}

QString ReceiverChoice::Describe(int number, const std::optional<ListenReadings>& readings) const
{
    const std::string_view mode = ModeName(Settings(number).mode);
    // The mode name is a string_view, which need not end in a null, so its length is passed along.
    QString text = QStringLiteral("%1: %2, %3").arg(number).arg(Khz(DialHz(number)),
                                                             QString::fromLatin1(mode.data(), mode.size()));
    // Outside the passband no signal level is shown, even when readings are given.
    if (!InsidePassband(number))
        text += QStringLiteral(", outside the passband");
    else if (readings)
        text += QStringLiteral(", ") + Minus(QString::fromStdString(SignalText(readings->signalDbm)));
    return text;
}

}  // namespace varnox
