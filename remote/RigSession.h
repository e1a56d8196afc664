// One client's conversation in rigctld's line protocol: a line in, its replies out.
#pragma once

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
    struct Outcome {
        RigStatus status = RigStatus::Ok;
        std::vector<std::pair<const char*, std::string>> values;  // name, value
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
    Outcome GetPowerStat(const Args& args);
    Outcome SetPowerStat(const Args& args);
    Outcome CheckVfo(const Args& args);
    Outcome DumpState(const Args& args);
    Outcome GetLockMode(const Args& args);
    Outcome GetVfoInfo(const Args& args);

    RigTarget& target_;
    bool vfoChecked_ = false;
};

}  // namespace varnox
