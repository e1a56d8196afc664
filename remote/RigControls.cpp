/*
 * Holds the functions and levels a client can name, and converts between the receiver's AGC
 * settings and the client's AGC values. The tables are constant, so the pointers, references and
 * spans handed out stay valid for the whole run. The two AGC conversions are not exact inverses,
 * since several client values share one speed.
 */
#include "remote/RigControls.h"

#include <algorithm>
#include <array>

namespace varnox {

namespace {

constexpr std::array<RigFunctionSpec, 3> Functions = {{
    {RigFunction::NoiseBlanker, "NB", 1},
    {RigFunction::AutoNotch, "ANF", 8},
    {RigFunction::NoiseReduction, "NR", 9},
}};

// The squelch's and the noise reduction's 0 .. 1 in hundredths, as a knob of a rig has it;
// the raw meter's whole counts.
constexpr std::array<RigLevelSpec, 5> Levels = {{
    {RigLevel::Squelch, "SQL", 5, true, false, 0, 1, 0.01},
    {RigLevel::NoiseReduction, "NR", 8, true, false, 0, 1, 0.01},
    {RigLevel::Agc, "AGC", 17, false, false, 0, 0, 0},
    {RigLevel::RawStrength, "RAWSTR", 26, false, true, 0, 255, 1},
    {RigLevel::Strength, "STRENGTH", 30, false, true, 0, 0, 0},
}};

}  // namespace

std::span<const RigFunctionSpec> AllRigFunctions() { return Functions; }
std::span<const RigLevelSpec> AllRigLevels() { return Levels; }

const RigFunctionSpec* FindRigFunction(std::string_view name)
{
    for (const RigFunctionSpec& spec : Functions)
        if (name == spec.name)
            return &spec;
    return nullptr;
}

const RigLevelSpec* FindRigLevel(std::string_view name)
{
    for (const RigLevelSpec& spec : Levels)
        if (name == spec.name)
            return &spec;
    return nullptr;
}

// The level passed in needs a row in Levels, since the search result is dereferenced without a
// test for the end.
const RigLevelSpec& SpecOf(RigLevel level)
{
    return *std::find_if(Levels.begin(), Levels.end(), [level](const RigLevelSpec& s) { return s.level == level; });
}

bool RigOffers::Has(RigFunction function) const
{
    return std::find(functions.begin(), functions.end(), function) != functions.end();
}

bool RigOffers::Has(RigLevel level) const { return std::find(levels.begin(), levels.end(), level) != levels.end(); }

// The agc flag outranks the speed, and a speed of Off reads as off even with the flag set.
int RigAgcOf(const ListenSettings& settings)
{
    if (!settings.agc)
        return RigAgcOff;
    switch (settings.agcTiming.speed) {
    case AgcSpeed::Fast: return RigAgcFast;
    case AgcSpeed::Medium: return RigAgcMedium;
    case AgcSpeed::Slow: return RigAgcSlow;
    case AgcSpeed::Off: break;
    }
    return RigAgcOff;
}

bool ApplyRigAgc(int value, ListenSettings& settings)
{
    // Worked on as a copy, so an unknown value returns false with the settings untouched.
    AgcSpeed speed = settings.agcTiming.speed;
    switch (value) {
    case RigAgcOff:
        // The speed stays as it was: Slow, then off, then on comes back as Slow.
        settings.agc = false;
        return true;
    // Superfast has no speed of its own here and reads back as RigAgcFast.
    case RigAgcSuperfast:
    case RigAgcFast: speed = AgcSpeed::Fast; break;
    case RigAgcUser:
    case RigAgcMedium:
    case RigAgcAuto: speed = AgcSpeed::Medium; break;
    case RigAgcSlow:
    case RigAgcLong: speed = AgcSpeed::Slow; break;
    case RigAgcOn:
        // Without this, on would set the flag while RigAgcOf still reported off.
        if (speed == AgcSpeed::Off)
            speed = AgcSpeed::Medium;
        break;
    default: return false;
    }
    settings.agc = true;
    settings.agcTiming.speed = speed;
    return true;
}

}  // namespace varnox
