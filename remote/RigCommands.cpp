/*
 * Finds commands in one constant table, by letter or by long name, and tells VFO names from other
 * words. The splitter uses the row to decide how many words belong to a command, so a wrong
 * argument count there would turn arguments into commands or swallow a real one. Results point
 * into the table, which lives for the whole run, so callers may keep them but must not free them;
 * null means no such name.
 */
#include "remote/RigCommands.h"

#include <array>

namespace varnox {

namespace {

// hamlib 4.5's rigctl table (rigctl_parse.c), the parts a network client can send.
constexpr std::array<RigCommandSpec, 74> Specs = {{
    {'F', "set_freq", 1, true, true},
    {'f', "get_freq", 0, true, false},
    {'M', "set_mode", 2, true, true},
    {'m', "get_mode", 0, true, false},
    {'I', "set_split_freq", 1, true, true},
    {'i', "get_split_freq", 0, true, false},
    {'X', "set_split_mode", 2, true, true},
    {'x', "get_split_mode", 0, true, false},
    {'K', "set_split_freq_mode", 3, true, true},
    {'k', "get_split_freq_mode", 0, true, false},
    {'S', "set_split_vfo", 2, true, true},
    {'s', "get_split_vfo", 0, true, false},
    {'N', "set_ts", 1, true, false},
    {'n', "get_ts", 0, true, false},
    {'L', "set_level", 2, true, true},
    {'l', "get_level", 1, true, false},
    {'U', "set_func", 2, true, true},
    {'u', "get_func", 1, true, false},
    {'P', "set_parm", 2, false, false},
    {'p', "get_parm", 1, false, false},
    {'G', "vfo_op", 1, true, false},
    {'g', "scan", 2, true, false},
    {'A', "set_trn", 1, false, false},
    {'a', "get_trn", 0, false, false},
    {'R', "set_rptr_shift", 1, true, false},
    {'r', "get_rptr_shift", 0, true, false},
    {'O', "set_rptr_offs", 1, true, false},
    {'o', "get_rptr_offs", 0, true, false},
    {'C', "set_ctcss_tone", 1, true, false},
    {'c', "get_ctcss_tone", 0, true, false},
    {'D', "set_dcs_code", 1, true, false},
    {'d', "get_dcs_code", 0, true, false},
    {'V', "set_vfo", 1, false, false},
    {'v', "get_vfo", 0, false, false},
    {'T', "set_ptt", 1, true, false},
    {'t', "get_ptt", 0, true, false},
    {'E', "set_mem", 1, true, false},
    {'e', "get_mem", 0, true, false},
    {'H', "set_channel", 1, true, false},
    {'h', "get_channel", 2, true, false},
    {'B', "set_bank", 1, true, false},
    {'J', "set_rit", 1, true, false},
    {'j', "get_rit", 0, true, false},
    {'Z', "set_xit", 1, true, false},
    {'z', "get_xit", 0, true, false},
    {'Y', "set_ant", 2, true, false},
    {'y', "get_ant", 1, true, false},
    {'*', "reset", 1, false, false},
    {'_', "get_info", 0, false, false},
    {'w', "send_cmd", 1, false, false},
    {'W', "send_cmd_rx", 2, false, false},
    {'b', "send_morse", 1, true, false},
    {'1', "dump_caps", 0, false, false},
    {'3', "dump_conf", 0, false, false},
    {'2', "power2mW", 3, false, false},
    {'4', "mW2power", 3, false, false},
    {0, "set_powerstat", 1, false, false},
    {0, "get_powerstat", 0, false, false},
    {0, "chk_vfo", 0, false, false},
    {0, "dump_state", 0, false, false},
    {0, "set_lock_mode", 1, false, false},
    {0, "get_lock_mode", 0, false, false},
    {0, "get_vfo_info", 1, false, false},  // its argument is the VFO
    {0, "get_vfo_list", 0, false, false},
    {0, "get_modes", 0, false, false},
    {0, "get_rig_info", 0, false, false},
    {0, "get_dcd", 0, true, false},
    {0, "get_clock", 0, false, false},
    {0, "set_clock", 1, false, false},
    {0, "send_dtmf", 1, true, false},
    {0, "recv_dtmf", 0, true, false},
    {0, "stop_morse", 0, true, false},
    {'q', "quit", 0, false, false},
    {'Q', "quit", 0, false, false},
}};

}  // namespace

// Upper and lower case differ: 'F' sets the frequency and 'f' reads it. No letter has two rows, so
// the first match is the only one.
const RigCommandSpec* FindShortCommand(char name)
{
    // Rows with a long spelling only carry 0; without the first test a NUL character would match
    // set_powerstat, the first of them.
    for (const RigCommandSpec& spec : Specs)
        if (spec.shortName != 0 && spec.shortName == name)
            return &spec;
    return nullptr;
}

// Expects the name without its backslash and matches it whole: "get_split" finds nothing, although
// several names begin with it. "quit" has two rows, for q and Q; the first is returned, and both
// take no arguments.
const RigCommandSpec* FindLongCommand(std::string_view name)
{
    // The array's stated size must match its rows: a spare entry would have a null longName, which
    // this comparison would read as a string.
    for (const RigCommandSpec& spec : Specs)
        if (name == spec.longName)
            return &spec;
    return nullptr;
}

// Matches the exact spelling, so "vfoa" is no VFO. SplitCommands asks only for commands that name
// a VFO; a word not in the list is left to be the first argument.
bool IsVfoName(std::string_view word)
{
    static constexpr std::string_view Names[] = {
        "VFOA", "VFOB", "VFOC", "currVFO", "VFO", "MEM", "Main", "Sub", "TX", "RX",
        "MainA", "MainB", "MainC", "SubA", "SubB", "SubC", "None", "Other",
    };
    for (std::string_view name : Names)
        if (word == name)
            return true;
    return false;
}

}  // namespace varnox
