#include "remote/RigSession.h"

#include <charconv>
#include <cmath>
#include <optional>

#include "remote/StateDump.h"
#include "tuning/Frequency.h"

namespace varnox {

namespace {

std::vector<std::string_view> Words(std::string_view line)
{
    std::vector<std::string_view> words;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t'))
            ++i;
        std::size_t start = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t')
            ++i;
        if (i > start)
            words.push_back(line.substr(start, i - start));
    }
    return words;
}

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

}  // namespace

const std::vector<RigSession::Command>& RigSession::Commands()
{
    static const std::vector<Command> commands = {
        {'f', "get_freq", &RigSession::GetFreq},
        {'F', "set_freq", &RigSession::SetFreq},
        {'m', "get_mode", &RigSession::GetMode},
        {'M', "set_mode", &RigSession::SetMode},
        {'v', "get_vfo", &RigSession::GetVfo},
        {'V', "set_vfo", &RigSession::SetVfo},
        {'s', "get_split_vfo", &RigSession::GetSplitVfo},
        {0, "get_powerstat", &RigSession::GetPowerStat},
        {0, "set_powerstat", &RigSession::SetPowerStat},
        {0, "chk_vfo", &RigSession::CheckVfo},
        {0, "dump_state", &RigSession::DumpState},
    };
    return commands;
}

RigSession::Reply RigSession::Run(std::string_view line)
{
    char separator = 0;  // 0: the default protocol
    if (!line.empty() && (line.front() == '+' || line.front() == ';' || line.front() == '|' ||
                          line.front() == ',')) {
        separator = line.front() == '+' ? '\n' : line.front();
        line.remove_prefix(1);
    }
    const std::vector<std::string_view> words = Words(line);
    if (words.empty())
        return {separator ? Refused() : std::string(), false};

    const std::string_view name = words.front();
    if (name == "q" || name == "Q")
        return {ReportLine(RigStatus::Ok), true};

    const Command* command = nullptr;
    std::string_view longName;
    if (name.size() > 1 && name.front() == '\\') {
        longName = name.substr(1);
        for (const Command& c : Commands())
            if (longName == c.longName)
                command = &c;
    } else if (name.size() == 1) {
        longName = name;
        for (const Command& c : Commands())
            if (c.shortName == name.front())
                command = &c;
    } else {
        return {Refused(), false};  // neither one letter nor a backslash name
    }
    if (command != nullptr)
        longName = command->longName;

    Outcome outcome;
    if (command == nullptr)
        outcome.status = RigStatus::NotImplemented;
    else
        outcome = (this->*command->run)(Args(words.begin() + 1, words.end()));

    std::string text;
    if (separator) {
        text = std::string(longName) + ":" + Joined(words, 1) + separator;
        for (const auto& [key, value] : outcome.values)
            text += std::string(key) + ": " + value + separator;
        text += outcome.block;
        text += ReportLine(outcome.status);
    } else if (outcome.status != RigStatus::Ok) {
        text = ReportLine(outcome.status);
    } else if (!outcome.values.empty() || !outcome.block.empty()) {
        for (const auto& value : outcome.values)
            text += value.second + "\n";
        text += outcome.block;
    } else {
        text = ReportLine(RigStatus::Ok);
    }
    return {std::move(text), false};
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
    return {RigStatus::Ok,
            {{"Mode", FixedModeName}, {"Passband", std::to_string(FixedPassbandHz)}}, {}};
}

RigSession::Outcome RigSession::SetMode(const Args& args)
{
    // The fixed mode is accepted with its own passband, hamlib's "normal" (0) or "no
    // change" (-1); a program that insists on anything else learns that it cannot have it.
    if (args.empty() || args.size() > 2 || args[0] != FixedModeName)
        return {RigStatus::InvalidArgument, {}, {}};
    if (args.size() == 2) {
        const std::optional<long long> passband = ParseInteger(args[1]);
        if (!passband || (*passband != 0 && *passband != -1 && *passband != FixedPassbandHz))
            return {RigStatus::InvalidArgument, {}, {}};
    }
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
    if (args.size() != 1 || (args[0] != "VFOA" && args[0] != "currVFO"))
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
    // 0: commands carry no VFO argument.
    vfoChecked_ = true;
    return {RigStatus::Ok, {{"ChkVFO", "0"}}, {}};
}

RigSession::Outcome RigSession::DumpState(const Args& args)
{
    if (!args.empty())
        return {RigStatus::InvalidArgument, {}, {}};
    return {RigStatus::Ok, {}, StateDump(vfoChecked_)};
}

}  // namespace varnox
