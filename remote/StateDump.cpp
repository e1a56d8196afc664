#include "remote/StateDump.h"

#include <cstdint>
#include <cstdio>

#include "tuning/BandPlan.h"
#include "tuning/Frequency.h"
#include "tuning/FrequencyPlan.h"

namespace varnox {

namespace {

std::string Hex(std::uint64_t bits)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    do {
        out.insert(out.begin(), digits[bits & 0xf]);
        bits >>= 4;
    } while (bits != 0);
    return "0x" + out;
}

// hamlib's bit masks: RIG_VFO_A | RIG_VFO_B, RIG_ANT_1.
constexpr const char* VfoMask = "0x3";
constexpr const char* AntennaMask = "0x1";

struct Masks {
    std::uint64_t functions = 0, levels = 0, settableLevels = 0;
};

Masks MasksOf(const RigOffers& offers)
{
    Masks masks;
    for (const RigFunctionSpec& spec : AllRigFunctions())
        if (offers.Has(spec.function))
            masks.functions |= std::uint64_t{1} << spec.bit;
    for (const RigLevelSpec& spec : AllRigLevels()) {
        if (!offers.Has(spec.level))
            continue;
        masks.levels |= std::uint64_t{1} << spec.bit;
        if (!spec.readOnly)
            masks.settableLevels |= std::uint64_t{1} << spec.bit;
    }
    return masks;
}

// A number as hamlib's "%g" gives it: 0, 1, 0.01, 255.
std::string Short(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

// hamlib 4.6's rigctld tells each level's range and step, by the level's bit number, for
// every bit there is (hamlib's RIG_SETTING_MAX), none given as 0,0,0. hamlib 4.5 does not
// know the line and passes over it.
std::string LevelGranularity(const RigOffers& offers)
{
    constexpr int SettingBits = 64;
    std::string out = "level_gran=";
    for (int bit = 0; bit < SettingBits; ++bit) {
        std::string range = "0,0,0";
        for (const RigLevelSpec& spec : AllRigLevels())
            if (spec.bit == bit && offers.Has(spec.level) && (spec.min != 0 || spec.max != 0))
                range = Short(spec.min) + "," + Short(spec.max) + "," + Short(spec.step);
        out += std::to_string(bit) + "=" + range + ";";
    }
    return out;
}

}  // namespace

std::string StateDump(bool withSettings, const std::vector<ModeFilter>& modes, const RigOffers& offers)
{
    const Masks masks = MasksOf(offers);
    unsigned allModes = 0;
    for (const ModeFilter& filter : modes)
        allModes |= filter.modes;
    const std::string ModeMask = Hex(allModes);
    std::string out;
    auto line = [&out](const std::string& text) { out += text + "\n"; };
    line("1");  // protocol version
    line("2");  // rig model: hamlib's network rig
    line("0");  // ITU region
    // Receive ranges: the band plan's edges without the display offset, the range set
    // commands accept. Fields: start, end,
    // modes, lowest and highest power (none: -1), VFOs, antennas.
    line(FormatHz(AdvertisedLowestHz()) + ".000000 " + FormatHz(AdvertisedHighestHz()) + ".000000 " +
         ModeMask + " -1 -1 " + VfoMask + " " + AntennaMask);
    line("0 0 0 0 0 0 0");
    // Transmit ranges: none.
    line("0 0 0 0 0 0 0");
    // Tuning steps: one count of each band.
    for (const BandRow& row : BandTable)
        line(ModeMask + " " + FormatHz(KhzPerCount(row.BandFactor) * 1000));
    line("0 0");
    for (const ModeFilter& filter : modes)
        line(Hex(filter.modes) + " " + std::to_string(filter.passbandHz));
    line("0 0");
    line("0");  // RIT
    line("0");  // XIT
    line("0");  // IF shift
    line("0");  // announcements
    line("");   // preamplifiers
    line("");   // attenuators: the window's step attenuator is not offered remotely
    line(Hex(masks.functions));       // functions read
    line(Hex(masks.functions));       // functions set
    line(Hex(masks.levels));          // levels read
    line(Hex(masks.settableLevels));  // levels set: not the meters
    line("0x0");                      // parameters read
    line("0x0");                      // parameters set
    if (!withSettings)
        return out;
    line("vfo_ops=0x0");
    line("ptt_type=0x0");
    line("targetable_vfo=0x0");
    // VFO B can be made current, so hamlib's clients reach it by switching to it and back
    // (V VFOB, F or f, V VFOA); none of it retunes the receiver.
    line("has_set_vfo=1");
    line("has_get_vfo=1");
    line("has_set_freq=1");
    line("has_get_freq=1");
    line("has_set_conf=0");
    line("has_get_conf=0");
    line("has_power2mW=0");
    line("has_mW2power=0");
    line("rig_model=2");
    line("rigctld_version=VarnoxSDR");
    if (offers.Has(RigLevel::Agc)) {
        // hamlib's values with its names (rig.h, enum agc_level_e), the speeds there are.
        line("agc_levels=0=OFF 2=FAST 5=MEDIUM 3=SLOW");
    }
    line(LevelGranularity(offers));
    line("done");
    return out;
}

}  // namespace varnox
