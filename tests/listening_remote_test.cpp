// Remote control of the real receiver with its dial and demodulator: what the programs
// people run send, listening and not, and what they read back.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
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
    EXPECT_NE(dump.find("130000.000000 30000000.000000 0x70c8f -1 -1 0x3 0x1\n"), std::string::npos) << dump;
    EXPECT_NE(dump.find("0xc0c 2400\n0x82 500\n0x10001 6000\n0x60000 4000\n0 0\n"), std::string::npos) << dump;
}

// The listening tools and the AGC in hamlib's words, each read back as set and held in the
// session's settings (so the Listen window and the listening follow), listening or not;
// a value refused changes nothing.
TEST(ListeningRemote, FunctionsAndLevelsSetTheListeningTools)
{
    struct Case {
        std::vector<const char*> lines;
        const char* lastReply;
        std::function<void(ListenSettings&)> change;  // what the lines do to the settings
    };
    const Case cases[] = {
        {{"u NB"}, "0\n", nullptr},
        {{"U NB 1", "u NB"}, "1\n", [](ListenSettings& s) { s.blanker.on = true; }},
        {{"U NB 1", "U NB 0", "u NB"}, "0\n", nullptr},
        {{"U NR 1", "u NR"}, "1\n", [](ListenSettings& s) { s.noiseReduction.on = true; }},
        {{"U ANF 1", "u ANF"}, "1\n", [](ListenSettings& s) { s.notch.automatic = true; }},
        {{"U ANF 1", "+u ANF"}, "get_func: ANF\n1\nRPRT 0\n", [](ListenSettings& s) { s.notch.automatic = true; }},
        {{"l NR"}, "0.500000\n", nullptr},
        {{"L NR 0.25", "l NR"}, "0.250000\n", [](ListenSettings& s) { s.noiseReduction.strength = 0.25f; }},
        {{"L SQL 0.500000", "l SQL"}, "0.500000\n", [](ListenSettings& s) { s.squelch.level = 0.5f; }},
        {{"L SQL 1", "+l SQL"}, "get_level: SQL\n1.000000\nRPRT 0\n", [](ListenSettings& s) { s.squelch.level = 1; }},
        {{"L SQL 0.5", "L SQL 0", "l SQL"}, "0.000000\n", nullptr},
        // hamlib's AGC values: 0 off, 2 fast, 5 medium, 3 slow; the others as the nearest.
        {{"l AGC"}, "5\n", nullptr},
        {{"L AGC 0", "l AGC"}, "0\n", [](ListenSettings& s) { s.agc = false; }},
        {{"L AGC 2", "l AGC"}, "2\n", [](ListenSettings& s) { s.agcTiming.speed = AgcSpeed::Fast; }},
        {{"L AGC 3", "l AGC"}, "3\n", [](ListenSettings& s) { s.agcTiming.speed = AgcSpeed::Slow; }},
        {{"L AGC 0", "L AGC 5", "l AGC"}, "5\n", nullptr},
        {{"L AGC 1", "l AGC"}, "2\n", [](ListenSettings& s) { s.agcTiming.speed = AgcSpeed::Fast; }},
        {{"L AGC 3", "L AGC 4", "l AGC"}, "5\n", nullptr},
        {{"L AGC 3", "L AGC 6", "l AGC"}, "5\n", nullptr},
        {{"L AGC 7", "l AGC"}, "3\n", [](ListenSettings& s) { s.agcTiming.speed = AgcSpeed::Slow; }},
        {{"L AGC 3", "L AGC 0", "L AGC 8", "l AGC"}, "3\n", [](ListenSettings& s) { s.agcTiming.speed = AgcSpeed::Slow; }},
        // Refused: out of range, not a number, not a value hamlib has.
        {{"L SQL 1.5"}, "RPRT -1\n", nullptr},
        {{"L SQL -0.1"}, "RPRT -1\n", nullptr},
        {{"L SQL nan"}, "RPRT -1\n", nullptr},
        {{"L SQL inf"}, "RPRT -1\n", nullptr},
        {{"L SQL 0,5"}, "RPRT -1\n", nullptr},
        {{"L SQL"}, "RPRT -1\n", nullptr},
        {{"L NR 2"}, "RPRT -1\n", nullptr},
        {{"L AGC 9"}, "RPRT -1\n", nullptr},
        {{"L AGC -1"}, "RPRT -1\n", nullptr},
        {{"L AGC 2.5"}, "RPRT -1\n", nullptr},
        {{"L AGC 4294967298"}, "RPRT -1\n", nullptr},  // 2 in an int that wrapped
        {{"U NB 2"}, "RPRT -1\n", nullptr},
        {{"U NB on"}, "RPRT -1\n", nullptr},
        // What the listening has not, as rigctld answers it; the meters are read only.
        {{"L STRENGTH 5"}, "RPRT -11\n", nullptr},
        {{"L RAWSTR 5"}, "RPRT -11\n", nullptr},
        {{"L AF 0.5"}, "RPRT -11\n", nullptr},
        {{"l AF"}, "RPRT -1\n", nullptr},
        {{"U MON 1"}, "RPRT -11\n", nullptr},
        {{"u MON"}, "RPRT -1\n", nullptr},
        {{"l sql"}, "RPRT -1\n", nullptr},
    };
    for (bool listening : {false, true}) {
        for (const Case& c : cases) {
            std::string trace;
            for (const char* line : c.lines)
                trace += std::string(line) + "; ";
            SCOPED_TRACE(trace + (listening ? "listening" : "not listening"));
            Client s(listening);
            std::string reply;
            for (const char* line : c.lines)
                reply = s.Run(line);
            EXPECT_EQ(reply, c.lastReply);
            ListenSettings expected = s.rig.session.Settings();
            expected.blanker = {};
            expected.noiseReduction = {};
            expected.notch = {};
            expected.squelch = {};
            expected.agc = ListenSettings{}.agc;
            expected.agcTiming = {};
            if (c.change)
                c.change(expected);
            EXPECT_EQ(s.rig.session.Settings(), expected);
            EXPECT_TRUE(s.rig.driver.calls.empty());
        }
    }
}

// Whoever listens, as the session asks it for its readings.
class MeterOnly final : public ListenTarget {
public:
    void SetDialFromLocalOscillatorHz(int) override {}
    void ApplySettings(const ListenSettings&) override {}
    std::optional<ListenReadings> Readings() const override { return readings; }
    std::optional<ListenReadings> readings;
};

// The meter as hamlib reads it: STRENGTH is the calibrated level in dB over S9 (-73 dBm),
// RAWSTR the channel's level before calibration. Without listening there is nothing to
// read, and the answer says so instead of a made-up level.
TEST(ListeningRemote, TheMeterReadsWhileListeningAndIsNotAvailableOtherwise)
{
    struct Case {
        bool listening;
        std::optional<ListenReadings> readings;
        const char* reply;  // to "l STRENGTH l RAWSTR"
    };
    const auto at = [](float dbfs, float dbm) {
        ListenReadings readings;
        readings.signalDbfs = dbfs;
        readings.signalDbm = dbm;
        return std::optional<ListenReadings>(readings);
    };
    const Case cases[] = {
        {true, at(-53, -73), "0\n149\n"},      // S9
        {true, at(-40, -60), "13\n175\n"},     // S9+13
        {true, at(-40, -83.4f), "-10\n175\n"}, // the same channel under another calibration
        {true, at(-100.2f, -120.2f), "-47\n55\n"},
        {true, at(3, -17), "56\n255\n"},
        {true, at(-150, -170), "-97\n0\n"},    // silence
        {true, std::nullopt, "RPRT -11\nRPRT -11\n"},   // the listening has not started yet
        {false, at(-40, -60), "RPRT -11\nRPRT -11\n"},  // not listening: the target's last reading is not read
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.reply) + (c.listening ? " listening" : " not listening"));
        Client s(c.listening);
        MeterOnly meter;
        meter.readings = c.readings;
        s.rig.session.Attach(meter);
        EXPECT_EQ(s.Run("l STRENGTH l RAWSTR"), c.reply);
        s.rig.session.Detach(meter);
    }
    Client s(false);
    EXPECT_EQ(s.Run("+l STRENGTH"), "get_level: STRENGTH\nRPRT -11\n");
}

// What hamlib's network client learns of them: hamlib's bits (rig.h) for NB, ANF and NR;
// NR, SQL, AGC, RAWSTR and STRENGTH read and the first three set; the AGC's values; the
// levels' ranges by their bit numbers.
TEST(ListeningRemote, StateDumpOffersTheFunctionsAndLevels)
{
    Client s(false);
    const std::string plain = s.Run("\\dump_state");
    EXPECT_NE(plain.find("\n0x302\n0x302\n0x44020120\n0x20120\n0x0\n0x0\n"), std::string::npos) << plain;
    EXPECT_EQ(plain.find("agc_levels"), std::string::npos) << "only to a client that asked \\chk_vfo";
    s.Run("\\chk_vfo");
    const std::string full = s.Run("\\dump_state");
    EXPECT_NE(full.find("\nagc_levels=0=OFF 2=FAST 5=MEDIUM 3=SLOW\n"), std::string::npos) << full;
    const std::size_t gran = full.find("\nlevel_gran=0=0,0,0;");
    ASSERT_NE(gran, std::string::npos) << full;
    const std::string line = full.substr(gran + 1, full.find('\n', gran + 1) - gran - 1);
    for (const char* range : {";5=0,1,0.01;", ";8=0,1,0.01;", ";17=0,0,0;", ";26=0,255,1;", ";30=0,0,0;", ";63=0,0,0;"})
        EXPECT_NE(line.find(range), std::string::npos) << range << " in " << line;
    EXPECT_EQ(line.back(), ';');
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
        // WSJT-X 2.6.1 with its split on "Rig", as it went through a logging proxy: its
        // start, a poll, the Tx offset moved past 2000 Hz, the dial 2 kHz up, a poll; then
        // a read of the split's frequency.
        {"WSJT-X split on the rig",
         {"\\chk_vfo", "\\dump_state", "v", "f", "V VFOB", "f", "V VFOA", "s", "m", "F 14075055.000000", "f",
          "F 14075000.000000", "v", "s", "m", "S 1 VFOB", "V VFOB", "f", "V VFOA", "v", "s", "f", "m", "V VFOB",
          "f", "V VFOA", "I 14075500.000000", "F 14077000.000000", "V VFOB", "f", "V VFOA", "I 14077500.000000",
          "v", "s", "f", "m", "i"},
         "14077500\n"},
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

// A client on the port of receiver 2 moves only that receiver: it comes with the first
// frequency set on it, inside the passband, and a frequency the passband does not reach
// is refused without retuning the first.
TEST(ListeningRemote, AClientOfTheSecondReceiverMovesOnlyThatOne)
{
    Client first(true);
    first.rig.session.SetPassbandReachHz(90000);
    SessionRigTarget secondTarget{first.rig.session, 2};
    RigSession second{secondTarget};
    EXPECT_EQ(second.Run("f").text, "6075000\n") << "not there yet: where the first listens";
    EXPECT_EQ(second.Run("F 6100000").text, "RPRT 0\n");
    EXPECT_EQ(second.Run("M USB 0").text, "RPRT 0\n");
    EXPECT_EQ(second.Run("f").text, "6100000\n");
    EXPECT_EQ(first.Run("f"), "6075000\n");
    EXPECT_EQ(first.Run("m"), "USB\n2400\n");
    EXPECT_EQ(first.Run("M AM 0"), "RPRT 0\n");
    EXPECT_EQ(second.Run("m").text, "USB\n2400\n") << "each its own mode";
    EXPECT_EQ(second.Run("F 14074000").text, "RPRT -9\n") << "beyond the passband: refused";
    EXPECT_EQ(first.Run("F 9500000"), "RPRT -9\n") << "the first would retune under the second";
    EXPECT_TRUE(first.rig.driver.calls.empty());
    EXPECT_EQ(first.Run("F 6070000"), "RPRT 0\n") << "inside its offset's reach as ever";
}

}  // namespace
}  // namespace varnox
