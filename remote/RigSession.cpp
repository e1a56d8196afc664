#include "remote/RigSession.h"

#include <charconv>
#include <cmath>
#include <optional>

#include "remote/StateDump.h"
#include "tuning/Frequency.h"

namespace varnox {

namespace {

std::optional<long long> ParseInteger(std::string_view text)
{
    long long value = 0;
    const char* last = text.data() + text.size();
    auto [end, error] = std::from_chars(text.data(), last, value);
    if (text.empty() || error != std::errc() || end != last)
        return std::nullopt;
    return value;
}

std::string Joined(const std::vector<std::string_view>& words, std::size_t from)
{
    std::string out;
    for (std::size_t i = from; i < words.size(); ++i) {
        out += ' ';
        out += words[i];
    }
    return out;
}

// The one VFO there is, in the names a client may give it.
bool IsOurVfo(std::string_view vfo) { return vfo == "VFOA" || vfo == "currVFO"; }

}  // namespace

const std::vector<RigSession::Handler>& RigSession::Handlers()
{
    static const std::vector<Handler> handlers = {
        {"get_freq", &RigSession::GetFreq},
        {"set_freq", &RigSession::SetFreq},
        {"get_mode", &RigSession::GetMode},
        {"set_mode", &RigSession::SetMode},
        {"get_vfo", &RigSession::GetVfo},
        {"set_vfo", &RigSession::SetVfo},
        {"get_split_vfo", &RigSession::GetSplitVfo},
        {"get_powerstat", &RigSession::GetPowerStat},
        {"set_powerstat", &RigSession::SetPowerStat},
        {"chk_vfo", &RigSession::CheckVfo},
        {"dump_state", &RigSession::DumpState},
        {"get_lock_mode", &RigSession::GetLockMode},
        {"get_vfo_info", &RigSession::GetVfoInfo},
    };
    return handlers;
}

RigSession::Reply RigSession::Run(const ParsedLine& line)
{
    Reply reply;
    for (const SplitCommand& command : line.Commands()) {
        if (command.spec != nullptr && std::string_view(command.spec->longName) == "quit") {
            reply.text += ReportLine(RigStatus::Ok);
            reply.close = true;
            break;
        }
        reply.text += RunOne(command);
    }
    return reply;
}

std::string RigSession::RunOne(const SplitCommand& command)
{
    if (!command.isCommand)
        return Refused();
    const std::string_view longName =
        command.spec != nullptr ? std::string_view(command.spec->longName)
                                : (command.name.front() == '\\' ? command.name.substr(1) : command.name);

    if (command.spec != nullptr && command.spec->acts)
        target_.SetComing();
    Outcome outcome;
    outcome.status = RigStatus::NotImplemented;
    if (!command.vfo.empty() && !IsOurVfo(command.vfo)) {
        outcome.status = RigStatus::InvalidArgument;  // a second VFO: the receiver has one
    } else {
        for (const Handler& handler : Handlers())
            if (longName == handler.longName)
                outcome = (this->*handler.run)(command.arguments);
    }

    std::string text;
    if (command.prefix != 0) {
        const char separator = command.prefix == '+' ? '\n' : command.prefix;
        if (!outcome.bare) {
            text = std::string(longName) + ":";
            if (!command.vfo.empty()) {
                text += ' ';
                text += command.vfo;
            }
            text += Joined(command.arguments, 0) + separator;
        }
        for (const auto& [key, value] : outcome.values)
            text += std::string(key) + ": " + value + separator;
        text += outcome.block;
        if (!outcome.bare)
            text += ReportLine(outcome.status);
        else if (!text.empty() && text.back() != '\n')
            text.back() = '\n';
    } else if (outcome.status != RigStatus::Ok) {
        text = ReportLine(outcome.status);
    } else if (!outcome.values.empty() || !outcome.block.empty()) {
        for (const auto& value : outcome.values)
            text += value.second + "\n";
        text += outcome.block;
        if (outcome.plainReport)
            text += ReportLine(outcome.status);
    } else {
        text = ReportLine(RigStatus::Ok);
    }
    return text;
}

RigSession::Outcome RigSession::GetFreq(const Args& args)
{
    if (!args.empty())
        return {RigStatus::InvalidArgument, {}, {}};
    return {RigStatus::Ok, {{"Frequency", FormatHz(target_.FrequencyHz())}}, {}};
}

RigSession::Outcome RigSession::SetFreq(const Args& args)
{
    const std::optional<double> hz = args.size() == 1 ? ParseHz(args[0]) : std::nullopt;
    if (!hz)
        return {RigStatus::InvalidArgument, {}, {}};
    switch (target_.SetFrequencyHz(*hz)) {
    case RigTarget::SetResult::Done:
        return {RigStatus::Ok, {}, {}};
    case RigTarget::SetResult::NoBand:
        return {RigStatus::InvalidArgument, {}, {}};
    case RigTarget::SetResult::Failed:
        break;
    }
    return {RigStatus::IoError, {}, {}};
}

RigSession::Outcome RigSession::GetMode(const Args& args)
{
    if (!args.empty())
        return {RigStatus::InvalidArgument, {}, {}};
    const RigTarget::ModeSetting mode = target_.Mode();
    return {RigStatus::Ok, {{"Mode", mode.mode}, {"Passband", std::to_string(mode.passbandHz)}}, {}};
}

RigSession::Outcome RigSession::SetMode(const Args& args)
{
    // A passband of 0 is the mode's default and -1 hamlib's "no change" (tlf sends
    // "M CW -1"); a mode the target cannot take is a parameter it refuses.
    if (args.empty() || args.size() > 2)
        return {RigStatus::InvalidArgument, {}, {}};
    int passbandHz = 0;
    if (args.size() == 2) {
        const std::optional<long long> width = ParseInteger(args[1]);
        if (!width || *width < -1 || *width > 1'000'000)
            return {RigStatus::InvalidArgument, {}, {}};
        passbandHz = static_cast<int>(*width);
    }
    if (!target_.SetMode(args[0], passbandHz))
        return {RigStatus::InvalidArgument, {}, {}};
    return {RigStatus::Ok, {}, {}};
}

RigSession::Outcome RigSession::GetVfo(const Args& args)
{
    if (!args.empty())
        return {RigStatus::InvalidArgument, {}, {}};
    return {RigStatus::Ok, {{"VFO", "VFOA"}}, {}};
}

RigSession::Outcome RigSession::SetVfo(const Args& args)
{
    if (args.size() != 1 || !IsOurVfo(args[0]))
        return {RigStatus::InvalidArgument, {}, {}};
    return {RigStatus::Ok, {}, {}};
}

RigSession::Outcome RigSession::GetSplitVfo(const Args& args)
{
    if (!args.empty())
        return {RigStatus::InvalidArgument, {}, {}};
    return {RigStatus::Ok, {{"Split", "0"}, {"TX VFO", "VFOA"}}, {}};
}

RigSession::Outcome RigSession::GetPowerStat(const Args& args)
{
    if (!args.empty())
        return {RigStatus::InvalidArgument, {}, {}};
    return {RigStatus::Ok, {{"Power Status", "1"}}, {}};
}

RigSession::Outcome RigSession::SetPowerStat(const Args& args)
{
    // The receiver is on while the program runs; off (0) and standby (2) are not there.
    const std::optional<long long> state = args.size() == 1 ? ParseInteger(args[0]) : std::nullopt;
    if (!state || *state < 0 || *state > 2)
        return {RigStatus::InvalidArgument, {}, {}};
    return {*state == 1 ? RigStatus::Ok : RigStatus::NotAvailable, {}, {}};
}

RigSession::Outcome RigSession::CheckVfo(const Args& args)
{
    if (!args.empty())
        return {RigStatus::InvalidArgument, {}, {}};
    // 0: commands carry no VFO (with 1, hamlib 4.5's rigctl prints stray trace text on
    // every exit). A call that names the second VFO is refused by hamlib itself, since the
    // state dump says the VFO cannot be switched. rigctld answers the extended form with
    // the value alone.
    vfoChecked_ = true;
    Outcome outcome{RigStatus::Ok, {{"ChkVFO", "0"}}, {}};
    outcome.bare = true;
    return outcome;
}

RigSession::Outcome RigSession::DumpState(const Args& args)
{
    if (!args.empty())
        return {RigStatus::InvalidArgument, {}, {}};
    return {RigStatus::Ok, {}, StateDump(vfoChecked_, target_.Modes())};
}

RigSession::Outcome RigSession::GetLockMode(const Args& args)
{
    if (!args.empty())
        return {RigStatus::InvalidArgument, {}, {}};
    // hamlib's client asks before every mode change and skips the change when locked.
    // rigctld 4.5 ends even the plain answer with a report; its clients read the value.
    Outcome outcome{RigStatus::Ok, {{"Locked", "0"}}, {}};
    outcome.plainReport = true;
    return outcome;
}

RigSession::Outcome RigSession::GetVfoInfo(const Args& args)
{
    if (args.size() != 1 || !IsOurVfo(args[0]))
        return {RigStatus::InvalidArgument, {}, {}};
    const RigTarget::ModeSetting mode = target_.Mode();
    return {RigStatus::Ok,
            {{"Freq", FormatHz(target_.FrequencyHz())},
             {"Mode", mode.mode},
             {"Width", std::to_string(mode.passbandHz)},
             {"Split", "0"},
             {"SatMode", "0"}},
            {}};
}

}  // namespace varnox
