// The listening's switches and levels in hamlib's words (U/u, L/l): their names, hamlib's bits and ranges, and its AGC values.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "demod/ListenSettings.h"

namespace varnox {

enum class RigFunction {
    NoiseBlanker,    // NB: ListenSettings::blanker.on
    AutoNotch,       // ANF: notch.automatic
    NoiseReduction,  // NR: noiseReduction.on
};

enum class RigLevel {
    Squelch,         // SQL 0 .. 1: squelch.level
    NoiseReduction,  // NR 0 .. 1: noiseReduction.strength
    Agc,             // AGC: hamlib's values below
    RawStrength,     // RAWSTR 0 .. 255, read only (demod/SignalStrength.h)
    Strength,        // STRENGTH, dB over S9, read only
};

struct RigFunctionSpec {
    RigFunction function;
    const char* name;  // as rigctl sends it
    int bit;           // the bit of hamlib's setting_t (rig.h, RIG_FUNC_*)
};

struct RigLevelSpec {
    RigLevel level;
    const char* name;
    int bit;           // RIG_LEVEL_*
    bool isFloat;      // hamlib sends and reads it with "%f"; otherwise a whole number
    bool readOnly;     // a meter
    // What the state dump gives as its granularity, and what a set must stay inside (both
    // 0: no range given, as for AGC, whose values are its own list).
    double min, max, step;
};

std::span<const RigFunctionSpec> AllRigFunctions();
std::span<const RigLevelSpec> AllRigLevels();
// Null for a name that is none of these (hamlib's names are case-sensitive).
const RigFunctionSpec* FindRigFunction(std::string_view name);
const RigLevelSpec* FindRigLevel(std::string_view name);
const RigLevelSpec& SpecOf(RigLevel level);

// What a host lets a client switch and set; a rig without a demodulator offers none.
struct RigOffers {
    std::vector<RigFunction> functions;
    std::vector<RigLevel> levels;
    bool Has(RigFunction function) const;
    bool Has(RigLevel level) const;
};

// hamlib's AGC values (rig.h, enum agc_level_e).
enum RigAgc : int {
    RigAgcOff = 0,
    RigAgcSuperfast = 1,
    RigAgcFast = 2,
    RigAgcSlow = 3,
    RigAgcUser = 4,
    RigAgcMedium = 5,
    RigAgcAuto = 6,
    RigAgcLong = 7,
    RigAgcOn = 8,
};

// The value a client reads: off while the AGC is, else its speed.
int RigAgcOf(const ListenSettings& settings);
// What a client's value does. Off switches the AGC off and keeps its speed for when it
// comes back on; fast, medium and slow are ours; the others become the nearest we have:
// superfast fast, user and auto medium, long slow, and on (the AGC back at the speed it
// had) the speed in force. False for any other value; nothing changes then.
bool ApplyRigAgc(int value, ListenSettings& settings);

}  // namespace varnox
