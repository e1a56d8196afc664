/*
 * Turns one client's rigctld lines into replies: Run hands the commands of a line to RunOne in
 * order, which settles the VFO, finds the handler by its long name and formats the handler's
 * Outcome as a plain or an extended answer. Handlers write no reply text themselves; they return a
 * status with values or a ready block. VFO A is the live receiver behind target_, while VFO B and
 * the split are only kept in target_.Kept(), which sessions on the same target share. The current
 * VFO, the addressed VFO and the chk_vfo flag belong to this session alone.
 */
#include "remote/RigSession.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <optional>

#include "remote/StateDump.h"
#include "tuning/Frequency.h"
#include "tuning/FrequencyPlan.h"

namespace varnox {

namespace {

// Takes the whole word or nothing: from_chars stops at the first character it cannot use, so "12x"
// leaves end short of last and is refused. Leading spaces and a leading '+' are refused too, and a
// number too large for long long sets error instead of wrapping.
std::optional<long long> ParseInteger(std::string_view text)
{
    long long value = 0;
    const char* last = text.data() + text.size();
    auto [end, error] = std::from_chars(text.data(), last, value);
    if (text.empty() || error != std::errc() || end != last)
        return std::nullopt;
    return value;
}

// A level's value as hamlib's clients send it ("0.500000", "1", "0.5"); never NaN or infinity.
std::optional<double> ParseReal(std::string_view text)
{
    double value = 0;
    const char* last = text.data() + text.size();
    auto [end, error] = std::from_chars(text.data(), last, value);
    // from_chars accepts "nan" and "inf" as doubles. A NaN would pass the range test in SetLevel,
    // where both comparisons with it are false, so it has to stop here.
    if (text.empty() || error != std::errc() || end != last || !std::isfinite(value))
        return std::nullopt;
    return value;
}

// A passband as M and X take it: 0 the mode's default, -1 hamlib's "no change".
std::optional<int> ParsePassband(std::string_view text)
{
    const std::optional<long long> width = ParseInteger(text);
    // The bounds also make the cast to int below lossless: "-1" and "1000000" pass, "-2" and
    // "1000001" do not.
    if (!width || *width < -1 || *width > 1'000'000)
        return std::nullopt;
    return static_cast<int>(*width);
}

// Each word gets a space in front, the first one too, so the result can follow the
// "set_split_vfo:" of an extended answer directly: "1" and "VFOB" give " 1 VFOB". No words give an
// empty string.
std::string Joined(const std::vector<std::string_view>& words, std::size_t from)
{
    std::string out;
    for (std::size_t i = from; i < words.size(); ++i) {
        out += ' ';
        out += words[i];
    }
    return out;
}

// rigctld's "%f" for the levels that are fractions, a whole number for the others.
std::string FormatLevel(const RigLevelSpec& spec, double value)
{
    // to_string writes six decimals, so 0.5 goes out as "0.500000". The other levels are rounded,
    // halves away from zero, not cut: 2.5 gives "3".
    if (spec.isFloat)
        return std::to_string(value);
    return std::to_string(std::lround(value));
}

}  // namespace

// The table RunOne searches, built on the first call and shared by all sessions. Names stand here
// without the leading backslash and must equal the command's long name exactly; a command with no
// entry is answered as not implemented.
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
        {"set_split_vfo", &RigSession::SetSplitVfo},
        {"get_split_freq", &RigSession::GetSplitFreq},
        {"set_split_freq", &RigSession::SetSplitFreq},
        {"get_split_mode", &RigSession::GetSplitMode},
        {"set_split_mode", &RigSession::SetSplitMode},
        {"get_split_freq_mode", &RigSession::GetSplitFreqMode},
        {"set_split_freq_mode", &RigSession::SetSplitFreqMode},
        {"get_level", &RigSession::GetLevel},
        {"set_level", &RigSession::SetLevel},
        {"get_func", &RigSession::GetFunc},
        {"set_func", &RigSession::SetFunc},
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
        // Quit is caught here because it has no handler and only Run can set close. The spec is
        // null for a command that was not recognised, so it is tested first. Answers already
        // gathered are kept, and commands after the quit are not run.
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
    // Such a piece gets the same report as a refused line, and the target hears nothing of it.
    if (!command.isCommand)
        return Refused();
    // Without a spec the name as typed stands in, less its backslash, so the extended answer to an
    // unknown "\foo" is still headed "foo:". front() needs a name of at least one character.
    const std::string_view longName =
        command.spec != nullptr ? std::string_view(command.spec->longName)
                                : (command.name.front() == '\\' ? command.name.substr(1) : command.name);

    // Comes before the VFO and the arguments are looked at, so a set that is refused below has
    // been announced as well.
    if (command.spec != nullptr && command.spec->acts)
        target_.SetComing();
    Outcome outcome;
    // An Outcome starts as Ok, so without this a command that matches no handler would be answered
    // as done.
    outcome.status = RigStatus::NotImplemented;
    // A VFO named with the command counts for this command only: current_ stays as it is, and the
    // next command without a name works on current_ again.
    const std::optional<Vfo> addressed = command.vfo.empty() ? current_ : VfoNamed(command.vfo);
    if (!addressed) {
        outcome.status = RigStatus::InvalidArgument;  // a VFO the rig does not have
    } else {
        // Must be set before the handler runs: the plain frequency and mode handlers read their
        // VFO from here, not from their arguments.
        addressed_ = *addressed;
        // The search does not stop at a match, so a name entered twice in the table would run both
        // handlers and keep the last outcome.
        for (const Handler& handler : Handlers())
            if (longName == handler.longName)
                outcome = (this->*handler.run)(command.arguments);
    }

    std::string text;
    if (command.prefix != 0) {
        // With ';' in front, get_vfo on VFO A gives "get_vfo:;VFO: VFOA;" and then the report;
        // with '+' each ';' there is a line end.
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
            text += (key != nullptr ? std::string(key) + ": " : std::string()) + value + separator;
        text += outcome.block;
        // A bare answer has no report to end its line, so the last separator becomes the line end:
        // after ';', "ChkVFO: 0;" turns into "ChkVFO: 0" and a newline.
        if (!outcome.bare)
            text += ReportLine(outcome.status);
        else if (!text.empty() && text.back() != '\n')
            text.back() = '\n';
    } else if (outcome.status != RigStatus::Ok) {
        text = ReportLine(outcome.status);
    } else if (!outcome.values.empty() || !outcome.block.empty()) {
        // Plain values go out one to a line without their names, so get_split_vfo answers "0" and
        // "VFOA" on two lines. No report follows unless the handler asked for it.
        for (const auto& value : outcome.values)
            text += value.second + "\n";
        text += outcome.block;
        if (outcome.plainReport)
            text += ReportLine(outcome.status);
    } else {
        // A command that worked but has nothing to tell, as the sets do, still needs an answer, or
        // the client would go on waiting for one.
        text = ReportLine(RigStatus::Ok);
    }
    return text;
}

std::optional<RigSession::Vfo> RigSession::VfoNamed(std::string_view name) const
{
    if (name == "VFOA")
        return Vfo::A;
    if (name == "VFOB")
        return Vfo::B;
    // Resolved at the time of the call, so the same word means VFO B once this client has sent
    // "set_vfo VFOB". Matching is exact; "vfoa" is no VFO.
    if (name == "currVFO")
        return current_;
    return std::nullopt;
}

// While vfoBHz is empty, VFO B follows the receiver: tune to 14074000 and B reads 14074000 too.
// Once a client sets it, B stays put when the receiver moves.
double RigSession::FrequencyOf(Vfo vfo)
{
    const RigTarget::Held& held = target_.Kept();
    return vfo == Vfo::B && held.vfoBHz ? *held.vfoBHz : target_.FrequencyHz();
}

// Falls back like FrequencyOf, but separately: a client that set only B's frequency still reads
// the receiver's mode there. The result is a copy, so mode and width belong together.
RigTarget::ModeSetting RigSession::ModeOf(Vfo vfo)
{
    const RigTarget::Held& held = target_.Kept();
    return vfo == Vfo::B && held.vfoBMode ? *held.vfoBMode : target_.Mode();
}

// Only works the setting out and stores nothing; the callers do that, which lets them check
// everything else first. A missing width counts as 0, and the mode B reads now is passed along as
// the base for a width of -1.
std::optional<RigTarget::ModeSetting> RigSession::HeldModeFrom(std::string_view mode, const std::string_view* width)
{
    int passbandHz = 0;
    if (width != nullptr) {
        const std::optional<int> parsed = ParsePassband(*width);
        if (!parsed)
            return std::nullopt;
        passbandHz = *parsed;
    }
    return target_.HeldMode(mode, passbandHz, ModeOf(Vfo::B));
}

RigSession::Outcome RigSession::GetFreq(const Args& args)
{
    if (!args.empty())
        return {RigStatus::InvalidArgument, {}, {}};
    return {RigStatus::Ok, {{"Frequency", FormatHz(FrequencyOf(addressed_))}}, {}};
}

RigSession::Outcome RigSession::SetFreq(const Args& args)
{
    // A wrong number of arguments and an unreadable number both end as an empty hz and are refused
    // alike.
    const std::optional<double> hz = args.size() == 1 ? ParseHz(args[0]) : std::nullopt;
    if (!hz)
        return {RigStatus::InvalidArgument, {}, {}};
    if (addressed_ == Vfo::B) {
        // Kept, in the range the rig advertises for both VFOs; the receiver stays where it is.
        if (!InAdvertisedRange(*hz))
            return {RigStatus::InvalidArgument, {}, {}};
        target_.Kept().vfoBHz = *hz;
        return {RigStatus::Ok, {}, {}};
    }
    // For VFO A the range test is the target's, and NoBand gets the same status as an out-of-range
    // VFO B above. Held is a rejection instead, because the number itself was good. Failed leaves
    // the switch for the I/O error, although the receiver may have been tuned by then.
    switch (target_.SetFrequencyHz(*hz)) {
    case RigTarget::SetResult::Done:
        return {RigStatus::Ok, {}, {}};
    case RigTarget::SetResult::NoBand:
        return {RigStatus::InvalidArgument, {}, {}};
    case RigTarget::SetResult::Held:
        return {RigStatus::Rejected, {}, {}};
    case RigTarget::SetResult::Failed:
        break;
    }
    return {RigStatus::IoError, {}, {}};
}

RigSession::Outcome RigSession::GetMode(const Args& args)
{
    if (!args.empty())
        return {RigStatus::InvalidArgument, {}, {}};
    const RigTarget::ModeSetting mode = ModeOf(addressed_);
    return {RigStatus::Ok, {{"Mode", mode.mode}, {"Passband", std::to_string(mode.passbandHz)}}, {}};
}

RigSession::Outcome RigSession::SetMode(const Args& args)
{
    // A passband of 0 is the mode's default and -1 hamlib's "no change" (tlf sends
    // "M CW -1"); a mode the target cannot take is a parameter it refuses.
    if (args.empty() || args.size() > 2)
        return {RigStatus::InvalidArgument, {}, {}};
    if (addressed_ == Vfo::B) {
        // The null pointer for a missing width must not be confused with an empty word, which
        // ParsePassband refuses.
        const std::optional<RigTarget::ModeSetting> mode = HeldModeFrom(args[0], args.size() == 2 ? &args[1] : nullptr);
        if (!mode)
            return {RigStatus::InvalidArgument, {}, {}};
        target_.Kept().vfoBMode = *mode;
        return {RigStatus::Ok, {}, {}};
    }
    int passbandHz = 0;
    if (args.size() == 2) {
        const std::optional<int> width = ParsePassband(args[1]);
        if (!width)
            return {RigStatus::InvalidArgument, {}, {}};
        passbandHz = *width;
    }
    // The receiver's target judges the mode name; here only the width's form has been checked.
    if (!target_.SetMode(args[0], passbandHz))
        return {RigStatus::InvalidArgument, {}, {}};
    return {RigStatus::Ok, {}, {}};
}

RigSession::Outcome RigSession::GetVfo(const Args& args)
{
    if (!args.empty())
        return {RigStatus::InvalidArgument, {}, {}};
    // Tells the session's current VFO, not the addressed one, so a VFO named with the command does
    // not alter the answer.
    return {RigStatus::Ok, {{"VFO", NameOf(current_)}}, {}};
}

RigSession::Outcome RigSession::SetVfo(const Args& args)
{
    const std::optional<Vfo> vfo = args.size() == 1 ? VfoNamed(args[0]) : std::nullopt;
    if (!vfo)
        return {RigStatus::InvalidArgument, {}, {}};
    // Nothing on the receiver changes. Later commands of the same line already work on the new
    // VFO, since Run goes through them in order.
    current_ = *vfo;
    return {RigStatus::Ok, {}, {}};
}

RigSession::Outcome RigSession::GetSplitVfo(const Args& args)
{
    if (!args.empty())
        return {RigStatus::InvalidArgument, {}, {}};
    const RigTarget::Held& held = target_.Kept();
    return {RigStatus::Ok, {{"Split", held.split ? "1" : "0"}, {"TX VFO", held.transmitVfo}}, {}};
}

RigSession::Outcome RigSession::SetSplitVfo(const Args& args)
{
    // "S 1 VFOB", as WSJT-X sends it with its split set to "Rig". hamlib's split is 0 or 1.
    if (args.size() != 2)
        return {RigStatus::InvalidArgument, {}, {}};
    const std::optional<long long> split = ParseInteger(args[0]);
    const std::optional<Vfo> transmit = VfoNamed(args[1]);
    // Both words are checked before either is stored, so a refused command leaves the kept split
    // as it was.
    if (!split || (*split != 0 && *split != 1) || !transmit)
        return {RigStatus::InvalidArgument, {}, {}};
    RigTarget::Held& held = target_.Kept();
    held.split = *split == 1;
    // The resolved name is kept, since "currVFO" would mean something else to another client: sent
    // by a client on VFO B, "S 1 currVFO" is stored as "VFOB".
    held.transmitVfo = NameOf(*transmit);
    return {RigStatus::Ok, {}, {}};
}

// The split's transmit frequency and mode are VFO B's, whichever VFO the client named to
// transmit on: the receiver's own VFO A is never changed by them.
RigSession::Outcome RigSession::GetSplitFreq(const Args& args)
{
    if (!args.empty())
        return {RigStatus::InvalidArgument, {}, {}};
    return {RigStatus::Ok, {{"TX Frequency", FormatHz(FrequencyOf(Vfo::B))}}, {}};
}

RigSession::Outcome RigSession::SetSplitFreq(const Args& args)
{
    const std::optional<double> hz = args.size() == 1 ? ParseHz(args[0]) : std::nullopt;
    // No look at addressed_ as in SetFreq: this always writes VFO B, so the range test applies in
    // every case.
    if (!hz || !InAdvertisedRange(*hz))
        return {RigStatus::InvalidArgument, {}, {}};
    target_.Kept().vfoBHz = *hz;
    return {RigStatus::Ok, {}, {}};
}

RigSession::Outcome RigSession::GetSplitMode(const Args& args)
{
    if (!args.empty())
        return {RigStatus::InvalidArgument, {}, {}};
    const RigTarget::ModeSetting mode = ModeOf(Vfo::B);
    return {RigStatus::Ok, {{"TX Mode", mode.mode}, {"TX Passband", std::to_string(mode.passbandHz)}}, {}};
}

RigSession::Outcome RigSession::SetSplitMode(const Args& args)
{
    if (args.empty() || args.size() > 2)
        return {RigStatus::InvalidArgument, {}, {}};
    const std::optional<RigTarget::ModeSetting> mode = HeldModeFrom(args[0], args.size() == 2 ? &args[1] : nullptr);
    if (!mode)
        return {RigStatus::InvalidArgument, {}, {}};
    // Only reached with both mode and width accepted; a refusal leaves VFO B's earlier mode in
    // place.
    target_.Kept().vfoBMode = *mode;
    return {RigStatus::Ok, {}, {}};
}

RigSession::Outcome RigSession::GetSplitFreqMode(const Args& args)
{
    if (!args.empty())
        return {RigStatus::InvalidArgument, {}, {}};
    const RigTarget::ModeSetting mode = ModeOf(Vfo::B);
    return {RigStatus::Ok,
            {{"TX Frequency", FormatHz(FrequencyOf(Vfo::B))},
             {"TX Mode", mode.mode},
             {"TX Passband", std::to_string(mode.passbandHz)}},
            {}};
}

RigSession::Outcome RigSession::SetSplitFreqMode(const Args& args)
{
    // Both or neither: a refused mode keeps the frequency too.
    if (args.size() != 3)
        return {RigStatus::InvalidArgument, {}, {}};
    const std::optional<double> hz = ParseHz(args[0]);
    // The width is required here, though it may be "0" or "-1". Working the mode out before the
    // frequency is judged does no harm, as HeldModeFrom stores nothing.
    const std::optional<RigTarget::ModeSetting> mode = HeldModeFrom(args[1], &args[2]);
    if (!hz || !InAdvertisedRange(*hz) || !mode)
        return {RigStatus::InvalidArgument, {}, {}};
    target_.Kept().vfoBHz = *hz;
    target_.Kept().vfoBMode = *mode;
    return {RigStatus::Ok, {}, {}};
}

// rigctld answers a read of a level or function the rig lacks, or of a name it does not
// know, as an invalid parameter, and a set of one as not available; a level that is there
// but cannot be read now (the meter while nothing listens) is not available either, which
// hamlib's clients take as "no value now", not as a lost rig.
RigSession::Outcome RigSession::GetLevel(const Args& args)
{
    // A wrong argument count is treated like an unknown name.
    const RigLevelSpec* spec = args.size() == 1 ? FindRigLevel(args[0]) : nullptr;
    if (spec == nullptr || !target_.Offers().Has(spec->level))
        return {RigStatus::InvalidArgument, {}, {}};
    const std::optional<double> value = target_.Level(spec->level);
    if (!value)
        return {RigStatus::NotAvailable, {}, {}};
    return {RigStatus::Ok, {{nullptr, FormatLevel(*spec, *value)}}, {}};
}

RigSession::Outcome RigSession::SetLevel(const Args& args)
{
    if (args.size() != 2)
        return {RigStatus::InvalidArgument, {}, {}};
    const RigLevelSpec* spec = FindRigLevel(args[0]);
    // Judged before the value, so setting a meter is not available even when the value is
    // nonsense.
    if (spec == nullptr || spec->readOnly || !target_.Offers().Has(spec->level))
        return {RigStatus::NotAvailable, {}, {}};
    std::optional<double> value;
    // A whole-number level refuses "2.0", because ParseInteger must use up the whole word; value
    // then stays empty and is refused below.
    if (spec->isFloat) {
        value = ParseReal(args[1]);
    } else if (const std::optional<long long> whole = ParseInteger(args[1]);
               whole && *whole >= std::numeric_limits<int>::min() && *whole <= std::numeric_limits<int>::max()) {
        value = static_cast<double>(*whole);  // hamlib's whole-number levels are ints
    }
    // One bound other than 0 is enough to mark a range, so squelch's 0 to 1 counts as one. The
    // bounds themselves are allowed: 1 is taken, 1.5 is not.
    const bool ranged = spec->min != 0 || spec->max != 0;
    if (!value || (ranged && (*value < spec->min || *value > spec->max)))
        return {RigStatus::InvalidArgument, {}, {}};
    // The target has the last word, which matters for a level without a range, such as AGC with
    // its own list of values.
    if (!target_.SetLevel(spec->level, *value))
        return {RigStatus::InvalidArgument, {}, {}};
    return {RigStatus::Ok, {}, {}};
}

RigSession::Outcome RigSession::GetFunc(const Args& args)
{
    const RigFunctionSpec* spec = args.size() == 1 ? FindRigFunction(args[0]) : nullptr;
    if (spec == nullptr || !target_.Offers().Has(spec->function))
        return {RigStatus::InvalidArgument, {}, {}};
    return {RigStatus::Ok, {{nullptr, target_.FunctionOn(spec->function) ? "1" : "0"}}, {}};
}

RigSession::Outcome RigSession::SetFunc(const Args& args)
{
    if (args.size() != 2)
        return {RigStatus::InvalidArgument, {}, {}};
    const RigFunctionSpec* spec = FindRigFunction(args[0]);
    if (spec == nullptr || !target_.Offers().Has(spec->function))
        return {RigStatus::NotAvailable, {}, {}};
    // Compares the text, not a number, so "01" is refused as well.
    if (args[1] != "0" && args[1] != "1")
        return {RigStatus::InvalidArgument, {}, {}};
    target_.SetFunction(spec->function, args[1] == "1");
    return {RigStatus::Ok, {}, {}};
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
    // The three states hamlib knows are told apart from bad input: 1 succeeds and does nothing, 0
    // and 2 are not available, and 3 was already refused as invalid.
    return {*state == 1 ? RigStatus::Ok : RigStatus::NotAvailable, {}, {}};
}

RigSession::Outcome RigSession::CheckVfo(const Args& args)
{
    if (!args.empty())
        return {RigStatus::InvalidArgument, {}, {}};
    // 0: commands carry no VFO (with 1, hamlib 4.5's rigctl prints stray trace text on
    // every exit). A hamlib client reaches VFO B by switching to it and back, since the
    // state dump says the VFO can be switched. rigctld answers the extended form with the
    // value alone.
    vfoChecked_ = true;
    Outcome outcome{RigStatus::Ok, {{"ChkVFO", "0"}}, {}};
    outcome.bare = true;
    return outcome;
}

RigSession::Outcome RigSession::DumpState(const Args& args)
{
    if (!args.empty())
        return {RigStatus::InvalidArgument, {}, {}};
    // Depends on order: the dump is told whether this client has sent chk_vfo before, and the flag
    // stays set for the rest of the session. The text travels as a block, so neither answer form
    // adds names or separators to it.
    return {RigStatus::Ok, {}, StateDump(vfoChecked_, target_.Modes(), target_.Offers())};
}

RigSession::Outcome RigSession::GetLockMode(const Args& args)
{
    if (!args.empty())
        return {RigStatus::InvalidArgument, {}, {}};
    // hamlib's client asks before every mode change and skips the change when locked.
    // rigctld 4.5 ends even the plain answer with a report; its clients read the value.
    Outcome outcome{RigStatus::Ok, {{"Locked", "0"}}, {}};
    // Affects the plain form only, which becomes "0" on one line and the report on the next; the
    // extended form has its report anyway.
    outcome.plainReport = true;
    return outcome;
}

RigSession::Outcome RigSession::GetVfoInfo(const Args& args)
{
    // The VFO comes as an argument here, so addressed_ plays no part. The split is the same for
    // either VFO.
    const std::optional<Vfo> vfo = args.size() == 1 ? VfoNamed(args[0]) : std::nullopt;
    if (!vfo)
        return {RigStatus::InvalidArgument, {}, {}};
    const RigTarget::ModeSetting mode = ModeOf(*vfo);
    return {RigStatus::Ok,
            {{"Freq", FormatHz(FrequencyOf(*vfo))},
             {"Mode", mode.mode},
             {"Width", std::to_string(mode.passbandHz)},
             {"Split", target_.Kept().split ? "1" : "0"},
             {"SatMode", "0"}},
            {}};
}

}  // namespace varnox
