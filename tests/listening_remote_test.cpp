// Remote control of the real receiver with its dial and demodulator: what the programs
// people run send, listening and not, and what they read back.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "remote/RigSession.h"
#include "remote/SessionRigTarget.h"
#include "tests/support/SessionRig.h"

namespace varnox {
namespace {

struct Client {
    explicit Client(bool listening)
    {
        rig.receiver.Start();
        rig.session.SetListening(listening);
        rig.driver.calls.clear();
    }
    std::string Run(const char* line) { return session.Run(line).text; }

    test::SessionRig rig;
    SessionRigTarget target{rig.session};
    RigSession session{target};
};

TEST(ListeningRemote, ModesAndThePassband)
{
    struct Case {
        std::vector<const char*> lines;
        const char* lastReply;
    };
    const Case cases[] = {
        {{"m"}, "USB\n2400\n"},  // nothing set yet: the sideband a client always read
        {{"M CW 0", "m"}, "CW\n500\n"},
        {{"M CW -1", "m"}, "CW\n500\n"},  // "no change": the width CW last had, its default so far
        {{"M AM 0", "M USB -1", "m"}, "USB\n2400\n"},  // WSJT-X after AM: USB's width, not AM's
        {{"M USB 1800", "M AM 0", "M USB -1", "m"}, "USB\n1800\n"},
        {{"M LSB 1800", "m"}, "LSB\n1800\n"},
        {{"M PKTUSB 0", "m"}, "USB\n2400\n"},
        {{"M PKTLSB 3000", "m"}, "LSB\n3000\n"},
        {{"M AM 0", "M CWR 0", "m"}, "CWR\n500\n"},
        {{"M AM 0", "+\\get_vfo_info VFOA"}, "get_vfo_info: VFOA\nFreq: 6075000\nMode: AM\nWidth: 6000\nSplit: 0\nSatMode: 0\nRPRT 0\n"},
        {{"M FM 0"}, "RPRT -1\n"},  // modes the demodulator lacks, as before
        {{"M RTTY 0"}, "RPRT -1\n"},
        {{"M WFM"}, "RPRT -1\n"},
        {{"M CW -2"}, "RPRT -1\n"},
        {{"M CW 0", "M FM 0", "m"}, "CW\n500\n"},  // a refused mode changes nothing
    };
    for (bool listening : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.lines.back()) + (listening ? " listening" : " not listening"));
            Client s(listening);
            std::string reply;
            for (const char* line : c.lines)
                reply = s.Run(line);
            EXPECT_EQ(reply, c.lastReply);
            EXPECT_TRUE(s.rig.driver.calls.empty());
        }
    }
}

// The state dump names the modes that M takes, each group with its default passband.
TEST(ListeningRemote, StateDumpListsTheDemodulatorsModes)
{
    Client s(false);
    const std::string dump = s.Run("\\dump_state");
    EXPECT_NE(dump.find("130000.000000 30000000.000000 0x70c8f -1 -1 0x1 0x1\n"), std::string::npos) << dump;
    EXPECT_NE(dump.find("0xc0c 2400\n0x82 500\n0x10001 6000\n0x60000 4000\n0 0\n"), std::string::npos) << dump;
}

TEST(ListeningRemote, TheProgramsPeopleRunGetNoErrorAndReadWhatTheyAsked)
{
    struct Program {
        const char* name;
        std::vector<const char*> lines;
        const char* readBackListening;  // the last line's answer while listening, or null
    };
    const Program programs[] = {
        {"tlf", {"M CW -1", "F 7010000", "M CW -1", "F 14025000", "M CW -1", "m"}, "CW\n500\n"},
        {"fldigi", {"\\get_lock_mode", "M LSB 2400", "m"}, "LSB\n2400\n"},
        {"WSJT-X", {"F 14074000", "F 14074055", "f"}, "14074055\n"},
        {"WSJT-X split", {"F 14074000", "f", "F 14074999", "f"}, "14074999\n"},
    };
    for (bool listening : {false, true}) {
        for (const Program& p : programs) {
            SCOPED_TRACE(std::string(p.name) + (listening ? " listening" : " not listening"));
            Client s(listening);
            std::string reply;
            for (const char* line : p.lines) {
                reply = s.Run(line);
                EXPECT_EQ(reply.find("RPRT -"), std::string::npos) << line << ": " << reply;
            }
            if (listening) {
                EXPECT_EQ(reply, p.readBackListening);
            }
        }
    }
}

// WSJT-X moves by a few Hz and kHz inside the band: while listening, nothing goes to the
// receiver; the first set into another band sends the tuning.
TEST(ListeningRemote, ASetInsideTheOffsetsReachSendsNothing)
{
    Client s(true);
    EXPECT_EQ(s.Run("F 14074000"), "RPRT 0\n");
    EXPECT_FALSE(s.rig.driver.calls.empty());
    s.rig.driver.calls.clear();
    for (const char* line : {"F 14074055", "F 14076000", "F 14060000", "F 14079123"}) {
        SCOPED_TRACE(line);
        EXPECT_EQ(s.Run(line), "RPRT 0\n");
        EXPECT_TRUE(s.rig.driver.calls.empty());
    }
    EXPECT_EQ(s.Run("f"), "14079123\n");
    EXPECT_EQ(s.Run("F 14100000"), "RPRT 0\n");
    EXPECT_FALSE(s.rig.driver.calls.empty());
    EXPECT_EQ(s.Run("f"), "14100000\n");
}

}  // namespace
}  // namespace varnox
