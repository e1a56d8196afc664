// One client's conversation in rigctld's line protocol: a line in, its replies out.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "remote/CommandSplit.h"
#include "remote/RigCodes.h"
#include "remote/RigTarget.h"

namespace varnox {

class RigSession {
public:
    explicit RigSession(RigTarget& target) : target_(target) {}

    struct Reply {
        std::string text;    // empty for a blank line, which gets no answer
        bool close = false;  // the client asked to end the connection
    };

    // Runs every command of one line (without its line end), in order, and answers each
    // as rigctld does: the plain answers one after another, and for a command with a
    // leading '+', ';', '|' or ',' its extended block: the long name and arguments, each
    // value with its name, then "RPRT n", the records ended by "\n" for '+' and by the
    // character itself otherwise. A quit answers, ends the line and the connection.
    Reply Run(const ParsedLine& line);
    Reply Run(std::string_view line) { return Run(ParsedLine(std::string(line))); }

    // The reply to a line the splitter refused (too long, not text).
    static std::string Refused() { return ReportLine(RigStatus::InvalidArgument); }

private:
    enum class Vfo { A, B };

    struct Outcome {
        RigStatus status = RigStatus::Ok;
        // name, value; a value without a name is given alone in the extended answer too
        std::vector<std::pair<const char*, std::string>> values;
        std::string block;          // lines given as they are (the state dump)
        bool plainReport = false;   // the plain answer ends with "RPRT n" too
        bool bare = false;          // the extended answer is the values alone
    };
    using Args = std::vector<std::string_view>;

    struct Handler {
        const char* longName;
        Outcome (RigSession::*run)(const Args&);
    };
    static const std::vector<Handler>& Handlers();

    std::string RunOne(const SplitCommand& command);

    Outcome GetFreq(const Args& args);
    Outcome SetFreq(const Args& args);
    Outcome GetMode(const Args& args);
    Outcome SetMode(const Args& args);
    Outcome GetVfo(const Args& args);
    Outcome SetVfo(const Args& args);
    Outcome GetSplitVfo(const Args& args);
    Outcome SetSplitVfo(const Args& args);
    Outcome GetSplitFreq(const Args& args);
    Outcome SetSplitFreq(const Args& args);
    Outcome GetSplitMode(const Args& args);
    Outcome SetSplitMode(const Args& args);
    Outcome GetSplitFreqMode(const Args& args);
    Outcome SetSplitFreqMode(const Args& args);
    Outcome GetLevel(const Args& args);
    Outcome SetLevel(const Args& args);
    Outcome GetFunc(const Args& args);
    Outcome SetFunc(const Args& args);
    Outcome GetPowerStat(const Args& args);
    Outcome SetPowerStat(const Args& args);
    Outcome CheckVfo(const Args& args);
    Outcome DumpState(const Args& args);
    Outcome GetLockMode(const Args& args);
    Outcome GetVfoInfo(const Args& args);

    // VFO A is the receiver; VFO B only holds what clients give it.
    double FrequencyOf(Vfo vfo);
    RigTarget::ModeSetting ModeOf(Vfo vfo);
    static const char* NameOf(Vfo vfo) { return vfo == Vfo::A ? "VFOA" : "VFOB"; }
    // "VFOA", "VFOB", and "currVFO" as this client's current one; none for any other name.
    std::optional<Vfo> VfoNamed(std::string_view name) const;
    // The mode and width that `mode` and `width` (one word, or none for the default) give
    // VFO B; none when either is refused.
    std::optional<RigTarget::ModeSetting> HeldModeFrom(std::string_view mode, const std::string_view* width);

    RigTarget& target_;
    bool vfoChecked_ = false;
    // The VFO this client's commands work on: its own, so that one client switching to VFO
    // B (as hamlib's clients do to read or set it, and back) never has another client's
    // reads or tunings land there.
    Vfo current_ = Vfo::A;
    Vfo addressed_ = Vfo::A;  // the VFO of the command being run
};

}  // namespace varnox
