// The rigctld line protocol without a socket: lines in, replies out, against a stand-in rig.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "remote/RigSession.h"

namespace varnox {
namespace {

class FakeRig final : public RigTarget {
public:
    double FrequencyHz() override { return readout; }
    SetResult SetFrequencyHz(double hz) override
    {
        // Logged before the result is looked at, so an empty list proves that the session refused
        // the line itself and did not leave the refusal to the rig.
        sets.push_back(hz);
        // With NoBand or Failed the readout keeps its former value, although the attempt stays in
        // the list.
        if (result == SetResult::Done)
            readout = hz;
        return result;
    }
    double readout = 6075000;
    SetResult result = SetResult::Done;
    std::vector<double> sets;
};

// One row: the reply must match to the last character, and the list must match in order and count.
// An empty list is a claim too: nothing may have reached the rig.
struct Case {
    const char* line;
    const char* reply;
    std::vector<double> sets;  // what reached the rig
};

// Each row must also leave the connection open, so a line that quits cannot be a row here and has
// tests of its own.
void RunTable(const std::vector<Case>& cases)
{
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // New for every row: a rig left at 7050000 by one row would spoil the 6075000 that the
        // next one expects, and a session that has answered \chk_vfo gives a longer state dump.
        FakeRig rig;
        RigSession session(rig);
        const RigSession::Reply reply = session.Run(c.line);
        EXPECT_EQ(reply.text, c.reply);
        EXPECT_FALSE(reply.close);
        EXPECT_EQ(rig.sets, c.sets);
    }
}

TEST(RigSession, ReadsAndSetsTheFrequency)
{
    // Short and long names give the same answer, and blanks around the line or doubled before the
    // value do not matter. 145500.5 has an exact binary form, so comparing the doubles for
    // equality is sound.
    RunTable({
        {"f", "6075000\n", {}},
        {"\\get_freq", "6075000\n", {}},
        {"  f\t", "6075000\n", {}},
        {"F 7050000.000000", "RPRT 0\n", {7050000}},
        {"\\set_freq 7050000", "RPRT 0\n", {7050000}},
        {"F  145500.5", "RPRT 0\n", {145500.5}},
    });
}

TEST(RigSession, RefusesABadFrequencyBeforeTheRigSeesIt)
{
    // Several of these, such as 7e6, 0x10, nan and inf, are numbers to strtod, so a parser built
    // on it alone would let them through to the rig.
    RunTable({
        {"F", "RPRT -1\n", {}},
        {"F abc", "RPRT -1\n", {}},
        {"F nan", "RPRT -1\n", {}},
        {"F inf", "RPRT -1\n", {}},
        {"F -inf", "RPRT -1\n", {}},
        {"F 7e6", "RPRT -1\n", {}},
        {"F 0x10", "RPRT -1\n", {}},
        {"F 7.050.000", "RPRT -1\n", {}},
        {"F 7,05", "RPRT -1\n", {}},
        {"F -", "RPRT -1\n", {}},
        // The command line's rule too: digits with an optional fraction, nothing more.
        {"F +145500.5", "RPRT -1\n", {}},
        {"F -5", "RPRT -1\n", {}},
        {"F .5", "RPRT -1\n", {}},
        {"F 7050000.", "RPRT -1\n", {}},
        {"F .", "RPRT -1\n", {}},
        {"F 1e", "RPRT -1\n", {}},
        {"F7050000", "RPRT -1\n", {}},
    });
}

TEST(RigSession, ReportsWhatTheRigMadeOfATuning)
{
    struct Outcome {
        RigTarget::SetResult result;
        const char* reply;
    };
    for (const Outcome& o : {Outcome{RigTarget::SetResult::Done, "RPRT 0\n"},
                             Outcome{RigTarget::SetResult::NoBand, "RPRT -1\n"},
                             Outcome{RigTarget::SetResult::Failed, "RPRT -6\n"},
                             Outcome{RigTarget::SetResult::Held, "RPRT -9\n"}}) {
        SCOPED_TRACE(o.reply);
        FakeRig rig;
        rig.result = o.result;
        RigSession session(rig);
        EXPECT_EQ(session.Run("F 40000000").text, o.reply);
        EXPECT_EQ(session.Run("+F 40000000").text, std::string("set_freq: 40000000\n") + o.reply);
    }
}

TEST(RigSession, AnswersTheFixedModeVfoAndPowerState)
{
    RunTable({
        {"m", "USB\n2400\n", {}},
        {"M USB 2400", "RPRT 0\n", {}},
        {"M USB 0", "RPRT 0\n", {}},
        {"M USB -1", "RPRT 0\n", {}},
        {"M USB", "RPRT 0\n", {}},
        {"M LSB 2400", "RPRT -1\n", {}},
        {"M USB 3000", "RPRT 0\n", {}},  // the passband is the listening program's
        {"M USB -2", "RPRT -1\n", {}},
        {"M USB wide", "RPRT -1\n", {}},
        {"M", "RPRT -1\n", {}},
        {"v", "VFOA\n", {}},
        {"V VFOA", "RPRT 0\n", {}},
        {"V currVFO", "RPRT 0\n", {}},
        {"V VFOB", "RPRT 0\n", {}},
        {"V VFOC", "RPRT -1\n", {}},
        {"V Main", "RPRT -1\n", {}},
        {"s", "0\nVFOA\n", {}},
        {"\\get_powerstat", "1\n", {}},
        {"\\set_powerstat 1", "RPRT 0\n", {}},
        {"\\set_powerstat 0", "RPRT -11\n", {}},
        {"\\set_powerstat 2", "RPRT -11\n", {}},
        {"\\set_powerstat on", "RPRT -1\n", {}},
        {"\\chk_vfo", "0\n", {}},
        {"\\get_lock_mode", "0\nRPRT 0\n", {}},
        {"\\get_vfo_info VFOA", "6075000\nUSB\n2400\n0\n0\n", {}},
        {"\\get_vfo_info VFOB", "6075000\nUSB\n2400\n0\n0\n", {}},  // VFO B as A until set
        {"\\get_vfo_info VFOC", "RPRT -1\n", {}},
        {"\\get_vfo_info", "RPRT -1\n", {}},
    });
}

TEST(RigSession, AnswersEveryOtherLineWithoutEndingTheSession)
{
    RunTable({
        // A level or function the rig lacks, as rigctld answers it: a read is an invalid
        // parameter, a set not available.
        {"l STRENGTH", "RPRT -1\n", {}},
        {"\\get_level STRENGTH", "RPRT -1\n", {}},
        {"L SQL 0.5", "RPRT -11\n", {}},
        {"u NB", "RPRT -1\n", {}},
        {"U NB 1", "RPRT -11\n", {}},
        {"\\dump_caps", "RPRT -4\n", {}},
        {"T 1", "RPRT -4\n", {}},
        {"\\get_Freq", "RPRT -4\n", {}},  // names are case-sensitive, as in hamlib
        {"xyz", "RPRT -1\n", {}},
        {"", "", {}},  // a blank line gets no answer, as from rigctld
        {"   ", "", {}},
    });
}

TEST(RigSession, ExtendedResponsesNameEveryRecord)
{
    RunTable({
        {"+f", "get_freq:\nFrequency: 6075000\nRPRT 0\n", {}},
        {"+\\get_freq", "get_freq:\nFrequency: 6075000\nRPRT 0\n", {}},
        {";f", "get_freq:;Frequency: 6075000;RPRT 0\n", {}},
        {"|\\get_mode", "get_mode:|Mode: USB|Passband: 2400|RPRT 0\n", {}},
        {",s", "get_split_vfo:,Split: 0,TX VFO: VFOA,RPRT 0\n", {}},
        {"+F 7050000", "set_freq: 7050000\nRPRT 0\n", {7050000}},
        {"|\\set_freq  7050000", "set_freq: 7050000|RPRT 0\n", {7050000}},
        {"+F abc", "set_freq: abc\nRPRT -1\n", {}},
        {"+M USB 2400", "set_mode: USB 2400\nRPRT 0\n", {}},
        {"+v", "get_vfo:\nVFO: VFOA\nRPRT 0\n", {}},
        {"+\\get_powerstat", "get_powerstat:\nPower Status: 1\nRPRT 0\n", {}},
        {"+\\chk_vfo", "ChkVFO: 0\n", {}},
        {";\\chk_vfo", "ChkVFO: 0\n", {}},
        {"+\\get_lock_mode", "get_lock_mode:\nLocked: 0\nRPRT 0\n", {}},
        {"+\\get_vfo_info VFOA",
         "get_vfo_info: VFOA\nFreq: 6075000\nMode: USB\nWidth: 2400\nSplit: 0\nSatMode: 0\nRPRT 0\n", {}},
        {"+\\get_level STRENGTH", "get_level: STRENGTH\nRPRT -1\n", {}},
        {"+", "RPRT -1\n", {}},
    });
}

// Whole lines of several commands. The framing (which commands answer what, in which
// form, one after another) is rigctld's, measured byte for byte against hamlib 4.5.4's
// `rigctld -m 1`; only the values are this receiver's.
TEST(RigSession, SeveralCommandsALineAnswerEachAsRigctldDoes)
{
    // A prefix covers just the command it stands before: +fm answers f in the extended form and m
    // in the plain one. Commands run from left to right, so "fF 7050000" reports 6075000 before it
    // tunes, and "F 7050000 f" reports 7050000.
    RunTable({
        {"fmv", "6075000\nUSB\n2400\nVFOA\n", {}},
        {"f m v", "6075000\nUSB\n2400\nVFOA\n", {}},
        {"ff", "6075000\n6075000\n", {}},
        {"fm v", "6075000\nUSB\n2400\nVFOA\n", {}},
        {"+f +m +v",
         "get_freq:\nFrequency: 6075000\nRPRT 0\n"
         "get_mode:\nMode: USB\nPassband: 2400\nRPRT 0\n"
         "get_vfo:\nVFO: VFOA\nRPRT 0\n", {}},
        {"+f+m+v",
         "get_freq:\nFrequency: 6075000\nRPRT 0\n"
         "get_mode:\nMode: USB\nPassband: 2400\nRPRT 0\n"
         "get_vfo:\nVFO: VFOA\nRPRT 0\n", {}},
        {"+fm", "get_freq:\nFrequency: 6075000\nRPRT 0\nUSB\n2400\n", {}},
        {"f +m v", "6075000\nget_mode:\nMode: USB\nPassband: 2400\nRPRT 0\nVFOA\n", {}},
        {";f m", "get_freq:;Frequency: 6075000;RPRT 0\nUSB\n2400\n", {}},
        {"f,m", "6075000\nget_mode:,Mode: USB,Passband: 2400,RPRT 0\n", {}},
        {",f ,m", "get_freq:,Frequency: 6075000,RPRT 0\nget_mode:,Mode: USB,Passband: 2400,RPRT 0\n", {}},
        {"F 7050000 f", "RPRT 0\n7050000\n", {7050000}},
        {"+F 7050000 f", "set_freq: 7050000\nRPRT 0\n7050000\n", {7050000}},
        {"+F 7050000 +f", "set_freq: 7050000\nRPRT 0\nget_freq:\nFrequency: 7050000\nRPRT 0\n", {7050000}},
        {"fF 7050000", "6075000\nRPRT 0\n", {7050000}},
        {"M USB 2400 f", "RPRT 0\n6075000\n", {}},
        {"M USB f", "RPRT -1\n", {}},  // "f" is the passband
        {"+M USB 0 +m", "set_mode: USB 0\nRPRT 0\nget_mode:\nMode: USB\nPassband: 2400\nRPRT 0\n", {}},
        {"V VFOA f", "RPRT 0\n6075000\n", {}},
        {"\\get_powerstat f", "1\n6075000\n", {}},
        {"\\get_lock_mode f", "0\nRPRT 0\n6075000\n", {}},
        {"f\\chk_vfo", "6075000\n0\n", {}},
    });
}

TEST(RigSession, ABadCommandAnswersItsOwnErrorAndTheRestRun)
{
    RunTable({
        {"F abc f", "RPRT -1\n6075000\n", {}},
        {"F 7050000 junk", "RPRT 0\nRPRT -1\n", {7050000}},
        {"f xyz v", "6075000\nRPRT -1\nVFOA\n", {}},
        {"f \\foo v", "6075000\nRPRT -4\nVFOA\n", {}},
        {"f l STRENGTH v", "6075000\nRPRT -1\nVFOA\n", {}},  // hamlib's get_level takes its word
        {"+f j +v", "get_freq:\nFrequency: 6075000\nRPRT 0\nRPRT -4\nget_vfo:\nVFO: VFOA\nRPRT 0\n", {}},
        {"M LSB 0 f", "RPRT -1\n6075000\n", {}},
        {"F7050000 f", "RPRT -1\n6075000\n", {}},
    });
}

// A client in VFO mode names the VFO in every command that takes one (measured with
// rigctld --vfo); VFO A is the receiver, VFO B only holds what it is given, any other is
// refused.
TEST(RigSession, CommandsNamingAVfoServeThatVfoAndRefuseOthers)
{
    RunTable({
        {"f VFOA", "6075000\n", {}},
        {"f currVFO", "6075000\n", {}},
        {"f VFOA m VFOA v", "6075000\nUSB\n2400\nVFOA\n", {}},
        {"+f VFOA +m VFOA",
         "get_freq: VFOA\nFrequency: 6075000\nRPRT 0\nget_mode: VFOA\nMode: USB\nPassband: 2400\nRPRT 0\n", {}},
        {"F VFOA 7050000 f VFOA", "RPRT 0\n7050000\n", {7050000}},
        {"+F VFOA 7050000", "set_freq: VFOA 7050000\nRPRT 0\n", {7050000}},
        {"M VFOA USB 0", "RPRT 0\n", {}},
        {"+M VFOA USB 0", "set_mode: VFOA USB 0\nRPRT 0\n", {}},
        {"s VFOA", "0\nVFOA\n", {}},
        {"f VFOB", "6075000\n", {}},
        {"F VFOB 7050000 f VFOB f", "RPRT 0\n7050000\n6075000\n", {}},
        {"M VFOB USB 0", "RPRT 0\n", {}},
        {"f VFOC", "RPRT -1\n", {}},
        {"F VFOC 7050000", "RPRT -1\n", {}},
        {"f Sub f", "RPRT -1\n6075000\n", {}},
    });
}

// Lines one after another on one session; the last one's reply.
struct Steps {
    std::vector<const char*> lines;
    const char* lastReply;
};

// A receiver has no transmitter: the split and VFO B are kept and told back, and never
// tune the receiver, whichever way a client reaches them.
TEST(RigSession, TheSplitAndVfoBAreKeptAndNeverTuneTheReceiver)
{
    const Steps cases[] = {
        {{"S 1 VFOB", "s"}, "1\nVFOB\n"},  // WSJT-X with its split on "Rig"
        {{"S 1 VFOB", "S 0 VFOA", "s"}, "0\nVFOA\n"},
        {{"V VFOB", "S 1 currVFO", "V VFOA", "s"}, "1\nVFOB\n"},
        {{"S 1 VFOB", "+s"}, "get_split_vfo:\nSplit: 1\nTX VFO: VFOB\nRPRT 0\n"},
        {{"S 2 VFOB"}, "RPRT -1\n"},
        {{"S on VFOB"}, "RPRT -1\n"},
        {{"S 1 VFOC"}, "RPRT -1\n"},
        {{"S 1"}, "RPRT -1\n"},
        {{"S 1 VFOC", "s"}, "0\nVFOA\n"},
        // The split's frequency and mode are VFO B's, which reads as VFO A until set.
        {{"i"}, "6075000\n"},
        {{"I 14075500", "i"}, "14075500\n"},
        {{"I 14075500", "f"}, "6075000\n"},
        {{"I 14075500", "+i"}, "get_split_freq:\nTX Frequency: 14075500\nRPRT 0\n"},
        {{"I 30000001"}, "RPRT -1\n"},
        {{"I 7e6"}, "RPRT -1\n"},
        {{"I 30000001", "i"}, "6075000\n"},
        {{"x"}, "USB\n2400\n"},
        {{"X USB 0", "+x"}, "get_split_mode:\nTX Mode: USB\nTX Passband: 2400\nRPRT 0\n"},
        {{"X LSB 0"}, "RPRT -1\n"},  // only the modes the rig takes
        {{"X USB wide"}, "RPRT -1\n"},
        {{"K 14075500 USB 0", "k"}, "14075500\nUSB\n2400\n"},
        {{"K 14075500 LSB 0", "i"}, "6075000\n"},  // a refused mode keeps the frequency out too
        {{"K 14075500 USB"}, "RPRT -1\n"},
        // hamlib's clients reach VFO B by switching to it and back.
        {{"V VFOB", "v"}, "VFOB\n"},
        {{"V VFOB", "+v"}, "get_vfo:\nVFO: VFOB\nRPRT 0\n"},
        {{"V VFOB", "F 7050000", "f"}, "7050000\n"},
        {{"V VFOB", "F 7050000", "V VFOA", "f"}, "6075000\n"},
        {{"V VFOB", "F 7050000", "V VFOA", "i"}, "7050000\n"},
        {{"I 7050000", "V VFOB", "f"}, "7050000\n"},
        {{"V VFOB", "F 30000001"}, "RPRT -1\n"},
        {{"V VFOB", "M USB 0", "V VFOA", "x"}, "USB\n2400\n"},
        {{"V VFOB", "V currVFO", "v"}, "VFOB\n"},
        {{"S 1 VFOB", "I 7050000", "\\get_vfo_info VFOB"}, "7050000\nUSB\n2400\n1\n0\n"},
    };
    for (const Steps& c : cases) {
        std::string trace;
        for (const char* line : c.lines)
            trace += std::string(line) + "; ";
        SCOPED_TRACE(trace);
        FakeRig rig;
        RigSession session(rig);
        std::string reply;
        for (const char* line : c.lines)
            reply = session.Run(line).text;
        EXPECT_EQ(reply, c.lastReply);
        EXPECT_TRUE(rig.sets.empty());
        EXPECT_EQ(rig.readout, 6075000);
    }
}

// The split and VFO B are the rig's, the same for every client; the VFO a client works on
// is its own, so one client's switch to VFO B never moves another's reads or tunings there.
TEST(RigSession, EveryClientSeesTheSplitAndWorksOnItsOwnVfo)
{
    FakeRig rig;
    RigSession wsjtx(rig);
    RigSession logger(rig);
    EXPECT_EQ(wsjtx.Run("S 1 VFOB").text, "RPRT 0\n");
    EXPECT_EQ(wsjtx.Run("I 14075500").text, "RPRT 0\n");
    EXPECT_EQ(wsjtx.Run("V VFOB").text, "RPRT 0\n");
    EXPECT_EQ(logger.Run("s i v f").text, "1\nVFOB\n14075500\nVFOA\n6075000\n");
    EXPECT_EQ(logger.Run("F 14074000").text, "RPRT 0\n");
    EXPECT_EQ(wsjtx.Run("f").text, "14075500\n");
    EXPECT_EQ(rig.sets, std::vector<double>{14074000});
}

TEST(RigSession, QuitEndsTheLineAndTheConnection)
{
    FakeRig rig;
    RigSession session(rig);
    const RigSession::Reply reply = session.Run("f q v");
    // The f ahead of q is answered, but no VFOA follows: v is dropped with the rest of the line.
    EXPECT_EQ(reply.text, "6075000\nRPRT 0\n");
    EXPECT_TRUE(reply.close);
}

TEST(RigSession, QuitAnswersAndCloses)
{
    // With + the reply is the same bare code, without the header line that other extended commands
    // get.
    for (const char* line : {"q", "Q", "+q"}) {
        SCOPED_TRACE(line);
        FakeRig rig;
        RigSession session(rig);
        const RigSession::Reply reply = session.Run(line);
        EXPECT_EQ(reply.text, "RPRT 0\n");
        EXPECT_TRUE(reply.close);
    }
}

// Splits a reply into lines without their line breaks, and fails the test if the last line has
// none.
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(text.substr(start, end - start));
    // After the loop start lies just behind the last line break. For "a\nb" that is 2 while the
    // size is 3, so the b would be lost without this check.
    EXPECT_EQ(start, text.size()) << "unterminated last line";
    return lines;
}

TEST(RigSession, StateDumpDeclaresAReceiveOnlyRigAndItsSettingsOnlyAfterChkVfo)
{
    FakeRig rig;
    RigSession session(rig);
    const std::vector<std::string> plain = Lines(session.Run("\\dump_state").text);
    ASSERT_GE(plain.size(), 6u);
    EXPECT_EQ(plain[0], "1");  // protocol version
    EXPECT_EQ(plain[3], "130000.000000 30000000.000000 0x4 -1 -1 0x3 0x1");  // VFO A and B
    EXPECT_EQ(plain[4], "0 0 0 0 0 0 0");  // end of receive ranges
    EXPECT_EQ(plain[5], "0 0 0 0 0 0 0");  // no transmit range
    EXPECT_EQ(plain.back(), "0x0");         // an older client reads no further

    // A hamlib 4 client asks \chk_vfo first and then reads key=value lines up to "done".
    EXPECT_EQ(session.Run("\\chk_vfo").text, "0\n");
    const std::vector<std::string> full = Lines(session.Run("\\dump_state").text);
    ASSERT_GT(full.size(), plain.size());
    EXPECT_TRUE(std::equal(plain.begin(), plain.end(), full.begin()));
    EXPECT_EQ(full.back(), "done");
    for (std::size_t i = plain.size(); i + 1 < full.size(); ++i)
        EXPECT_NE(full[i].find('='), std::string::npos) << full[i];

    const std::string extended = session.Run("+\\dump_state").text;
    EXPECT_EQ(extended.rfind("dump_state:\n1\n", 0), 0u);
    EXPECT_EQ(extended.substr(extended.size() - 12), "done\nRPRT 0\n");
}

}  // namespace
}  // namespace varnox
