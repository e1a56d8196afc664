// Receivers in the passband beside the first: each its own dial, mode, passband and tools, all on the one local oscillator.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "demod/ListenSettings.h"
#include "demod/ListenTarget.h"

namespace varnox {

class Session;

// The listener counts receivers from 1, the first being the session's own (the readout's
// dial); these are 2, 3 and 4. A side receiver's dial is a frequency of its own, heard
// wherever it falls in the passband of the local oscillator in force; it never moves the
// local oscillator: a dial set outside the passband is refused and said, so that the
// receivers beside it are not retuned under them. A band change of the first receiver
// (a band button, the tuning bar) may still leave one outside: it is then told so, and
// heard again once the passband reaches it.
class SideReceivers {
public:
    static constexpr int FirstNumber = 2;
    static constexpr int LastNumber = 4;

    explicit SideReceivers(Session& session) : session_(session) {}

    // How many there are, and whether one is numbered so.
    int Count() const { return static_cast<int>(receivers_.size()); }
    bool Has(int number) const;
    // The next number free, on that dial (inside the passband); none when all four are
    // there, or the dial is outside the passband.
    std::optional<int> Add(double dialHz);
    // That number, on that dial; false when it is there already, is no side receiver's
    // number, or the dial is outside the passband.
    bool Add(int number, double dialHz);
    void Remove(int number);
    std::vector<int> Numbers() const;

    double DialHz(int number) const;
    // From the local oscillator in force, in Hz, and whether the passband reaches it.
    int DialFromLocalOscillatorHz(int number) const;
    bool InsidePassband(int number) const;

    enum class Tuned { Done, NoBand, OutsidePassband };
    // A frequency: the dial goes there if the passband in force reaches it; nothing is sent.
    Tuned TuneToHz(int number, double hz);

    const ListenSettings& Settings(int number) const;
    // As the first receiver's: 0 the mode's default, -1 the width that mode last had here.
    void SetDemodulator(int number, Mode mode, int passbandHz);
    void ChangeSettings(int number, const std::function<void(ListenSettings&)>& change);

    void Attach(int number, ListenTarget& target);
    void Detach(int number, ListenTarget& target);
    std::optional<ListenReadings> Readings(int number) const;

    // The local oscillator moved, or the passband's width: every dial's place told again.
    void LocalOscillatorMoved();

private:
    struct Receiver {
        int number = 0;
        double dialHz = 0;
        ListenSettings settings;
        std::array<int, std::size(AllModes)> lastPassbandHz{};
        std::vector<ListenTarget*> targets;
    };
    Receiver* Find(int number);
    const Receiver* Find(int number) const;
    bool Reaches(double dialHz) const;
    void Apply(Receiver& receiver, const ListenSettings& next);
    void TellDial(Receiver& receiver);

    Session& session_;
    std::vector<std::unique_ptr<Receiver>> receivers_;
};

}  // namespace varnox
