#include "remote/StateDump.h"

#include "tuning/BandPlan.h"
#include "tuning/Frequency.h"
#include "tuning/FrequencyPlan.h"

namespace varnox {

namespace {

std::string Hex(unsigned bits)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    do {
        out.insert(out.begin(), digits[bits & 0xf]);
        bits >>= 4;
    } while (bits != 0);
    return "0x" + out;
}

// hamlib's bit masks: RIG_VFO_A, RIG_ANT_1.
constexpr const char* VfoMask = "0x1";
constexpr const char* AntennaMask = "0x1";

}  // namespace

std::string StateDump(bool withSettings, const std::vector<ModeFilter>& modes)
{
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
    for (int i = 0; i < 6; ++i)
        line("0x0");  // get/set functions, levels, parameters
    if (!withSettings)
        return out;
    line("vfo_ops=0x0");
    line("ptt_type=0x0");
    line("targetable_vfo=0x0");
    line("has_set_vfo=0");  // one VFO: a hamlib client refuses calls for another by itself
    line("has_get_vfo=1");
    line("has_set_freq=1");
    line("has_get_freq=1");
    line("has_set_conf=0");
    line("has_get_conf=0");
    line("has_power2mW=0");
    line("has_mW2power=0");
    line("rig_model=2");
    line("rigctld_version=VarnoxSDR");
    line("done");
    return out;
}

}  // namespace varnox
