// Which receiver the Listen window's controls act on, where a new one goes, and what the window says of each.
#pragma once

#include <QString>

#include <optional>
#include <vector>

#include "demod/ListenReadings.h"
#include "session/Session.h"

namespace varnox {

// The receivers as the listener counts them: 1 the session's own (the readout's dial),
// 2 to 4 those beside it on the same local oscillator. Only the choice and the rules are
// here; what changes a receiver goes to the session, and the caller runs it inside an
// action of the gate, as every front end does.
class ReceiverChoice {
public:
    // A new receiver without a place of its own goes this far from the first one's dial:
    // the spacing of the broadcast channels.
    static constexpr int NewReceiverStepHz = 5000;
    static constexpr int MostReceivers = SideReceivers::LastNumber;

    explicit ReceiverChoice(Session& session) : session_(session) {}

    // The chosen one; receiver 1 again once the chosen one has gone.
    int Chosen() const;
    // false, and nothing changes, for a number no receiver has.
    bool Choose(int number);
    bool Has(int number) const;
    // 1, and those beside it, in order.
    std::vector<int> Numbers() const;

    // Where a new receiver goes: the frequency asked for (the one under the mouse) if the
    // passband reaches it, else the first receiver's dial a step above or below, or further,
    // clear of every dial there; none when all four are there or the passband has no room.
    std::optional<double> PlaceForNew(std::optional<double> askedHz) const;
    // It comes there, and is chosen; none as PlaceForNew.
    std::optional<int> Add(std::optional<double> askedHz);
    // The chosen one goes (receiver 1 stays: false), and receiver 1 is chosen.
    bool RemoveChosen();

    enum class Tuned { Done, OutsidePassband, OutOfRange };
    // The chosen receiver to that frequency. A receiver beside the first never moves the
    // local oscillator, nor does the first while others are there: such a frequency is
    // refused, and nothing changes.
    Tuned Tune(double hz);
    double DialHz(int number) const { return session_.DialHzOf(number); }
    const ListenSettings& Settings(int number) const { return session_.SettingsOf(number); }
    bool InsidePassband(int number) const;

    // What the window says when a tuning of receiver `number` to `hz` was refused.
    QString Refusal(int number, double hz, Tuned why) const;
    // One receiver as its button reads: "2: 6080.000 kHz, USB, S7, −85 dBm".
    QString Describe(int number, const std::optional<ListenReadings>& readings) const;

private:
    bool Reaches(double hz) const;
    bool Taken(double hz) const;

    Session& session_;
    int chosen_ = 1;
};

}  // namespace varnox
