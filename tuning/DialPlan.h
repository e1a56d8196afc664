// Where a frequency puts the receiver: the band row, the count, the display offset and the dial's fine part.
#pragma once

#include <cstddef>
#include <optional>

#include "tuning/FrequencyPlan.h"

namespace varnox {

// What is in force when a frequency is asked for.
struct DialState {
    std::size_t row = 0;  // the band in force
    int count = 0;
    int offsetKhz = 0;
};

// How a frequency is to be reached.
enum class DialAim {
    // Not listening: the readout with the offset in force comes nearest the frequency (the
    // band and count of PlanFrequency); the offset stays, and there is no fine part.
    Readout,
    // Listening: the dial lands on the frequency to the Hz. Where the local oscillator in
    // force reaches it with the offset bar and the fine part, only those move; beyond, the
    // receiver tunes to the count whose readout at the present offset comes nearest, among
    // those that reach it, and the rest goes to the offset and the fine part.
    Dial,
    // The local oscillator nearest the frequency, the rest as offset and fine part: a
    // stream centred on the frequency, as a program streaming the I/Q wants it.
    Centre,
};

struct DialPlan {
    std::size_t row = 0;
    int count = 0;
    int offsetKhz = 0;
    int fineHz = 0;       // -500 .. +499, 0 for a Readout aim
    bool retune = false;  // whether the count is to be set (as a tuning does), or only the dial moves

    bool operator==(const DialPlan&) const = default;
};

// How far the dial reaches from the local oscillator: the offset bar's ends and the fine part.
inline constexpr int OffsetReachKhz = 20;
inline constexpr int LowestDialFromLocalOscillatorHz = -OffsetReachKhz * 1000 - 500;
inline constexpr int HighestDialFromLocalOscillatorHz = OffsetReachKhz * 1000 + 499;

// Nothing outside the advertised range (or for what is not a finite number). A Dial or
// Centre aim takes the frequency to the whole Hz.
std::optional<DialPlan> PlanDial(double hz, const DialState& now, DialAim aim);

// The local oscillator of a plan, in Hz, and the dial (local oscillator + offset + fine part).
double PlanLocalOscillatorHz(const DialPlan& plan);
double PlanDialHz(const DialPlan& plan);

}  // namespace varnox
