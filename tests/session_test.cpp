// The session as its front ends see it: typed changes told to every listener, the settings
// and the dial handed to whoever demodulates, and the mirror correction kept per band and input.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "tests/support/SessionRig.h"

namespace varnox {
namespace {

using test::SessionRig;

// Whoever demodulates, as the session drives it.
struct StandInDemodulator final : ListenTarget {
    void SetDialFromLocalOscillatorHz(int hz) override { dials.push_back(hz); }
    void ApplySettings(const ListenSettings& s) override { settings.push_back(s); }
    std::optional<ListenReadings> Readings() const override { return readings; }
    std::string LearnedMirror() const override { return learned; }
    void StartMirrorFrom(const std::string& state) override { startedFrom.push_back(state); }

    std::vector<int> dials;
    std::vector<ListenSettings> settings;
    std::optional<ListenReadings> readings;
    std::string learned;
    std::vector<std::string> startedFrom;
};

struct Told final : SessionListener {
    void CountChanged() override { seen.push_back("count"); }
    void OffsetChanged() override { seen.push_back("offset"); }
    void DialChanged() override { seen.push_back("dial"); }
    void DemodulatorChanged() override { seen.push_back("demodulator"); }
    void ListenSettingsChanged() override { seen.push_back("settings"); }
    void ListeningChanged() override { seen.push_back("listening"); }
    std::vector<std::string> seen;
};

TEST(Session, EachListenerHearsTheKindsOfChangeAndTheEngineTheDialAndTheSettings)
{
    SessionRig rig;
    rig.receiver.Start();
    StandInDemodulator engine;
    rig.session.Attach(engine);
    EXPECT_EQ(engine.dials, std::vector<int>{15000}) << "told at once where the dial sits";
    ASSERT_EQ(engine.settings.size(), 1u);

    Told first, second;
    rig.session.AddListener(first);
    rig.session.AddListener(second);
    rig.session.SetListening(true);
    rig.session.TuneToHz(6075300);                 // the fine part alone
    rig.receiver.ChangeOffset(10);                 // the bar moves the dial with it
    rig.session.SetDemodulator(Mode::Am, 0);
    rig.session.ChangeSettings([](ListenSettings& s) { s.squelch.level = 0.4f; });
    const std::vector<std::string> expected{"dial", "listening", "dial", "offset", "dial", "demodulator", "settings"};
    EXPECT_EQ(first.seen, expected);
    EXPECT_EQ(second.seen, expected);
    EXPECT_EQ(engine.dials, (std::vector<int>{15000, 15000, 15300, 10300}));
    EXPECT_EQ(engine.settings.back().mode, Mode::Am);
    EXPECT_EQ(engine.settings.back().squelch.level, 0.4f);

    rig.session.RemoveListener(second);
    rig.receiver.ChangeCount(1213);
    EXPECT_EQ(first.seen.back(), "dial");
    EXPECT_EQ(second.seen.size(), expected.size()) << "a listener that left hears no more";
    rig.session.Detach(engine);
}

TEST(Session, ReadingsOnlyWhileListening)
{
    SessionRig rig;
    rig.receiver.Start();
    StandInDemodulator engine;
    engine.readings = ListenReadings{};
    engine.readings->signalDbfs = -40;
    rig.session.Attach(engine);
    EXPECT_FALSE(rig.session.Readings()) << "not listening: nothing to read, nothing made up";
    rig.session.SetListening(true);
    ASSERT_TRUE(rig.session.Readings());
    EXPECT_EQ(rig.session.Readings()->signalDbfs, -40);
    rig.session.Detach(engine);
}

// Each band and input has its own mirror: leaving one keeps what was learned there, and
// coming back starts from it; what was kept from an earlier run is handed out where it belongs.
TEST(Session, TheMirrorCorrectionIsKeptForEachBandAndInput)
{
    SessionRig rig;
    rig.receiver.Start();  // 2...10 MHz, In1
    rig.session.RememberLearnedMirrors({{"band6-in1", "from an earlier run"}});
    StandInDemodulator engine;
    rig.session.Attach(engine);
    rig.session.SetListening(true);
    EXPECT_TRUE(engine.startedFrom.empty()) << "nothing known for 2...10 MHz on In1";

    engine.learned = "learned on band 4, In1";
    rig.receiver.SelectBand(5);  // 10...30 MHz
    EXPECT_EQ(engine.startedFrom, std::vector<std::string>{"from an earlier run"});
    engine.learned = "learned on band 6, In1";
    rig.receiver.SelectInput(1);  // In2: nothing known there, the correction starts anew
    EXPECT_EQ(engine.startedFrom.back(), "");
    engine.learned = "learned on band 6, In2";
    rig.receiver.SelectInput(0);
    EXPECT_EQ(engine.startedFrom.back(), "learned on band 6, In1");
    engine.learned = "more on band 6, In1";
    rig.receiver.SelectBand(3);
    EXPECT_EQ(engine.startedFrom.back(), "learned on band 4, In1");

    engine.learned = "more on band 4, In1";
    const std::map<std::string, std::string> kept = rig.session.LearnedMirrors();
    EXPECT_EQ(kept.at("band4-in1"), "more on band 4, In1") << "what the engine has now is this place's";
    EXPECT_EQ(kept.at("band6-in1"), "more on band 6, In1");
    EXPECT_EQ(kept.at("band6-in2"), "learned on band 6, In2");
    rig.session.Detach(engine);
}

// Receivers beside the first share its local oscillator: their dials move in the passband
// and send nothing; a dial the passband does not reach is refused, and while they are
// there, so is a frequency that would retune the first under them.
TEST(Session, ReceiversBesideTheFirstShareItsLocalOscillator)
{
    SessionRig rig;
    rig.receiver.Start();  // LO 6060 kHz
    rig.session.SetListening(true);
    rig.session.SetPassbandReachHz(90000);  // 192 kHz, its edges left aside
    rig.driver.calls.clear();
    SideReceivers& side = rig.session.Side();
    StandInDemodulator second;
    ASSERT_EQ(side.Add(6100000), std::optional<int>(2));
    side.Attach(2, second);
    EXPECT_EQ(second.dials.back(), 40000);
    EXPECT_FALSE(side.Add(6200000)) << "outside the passband";

    struct Case {
        int number;
        double hz;
        const char* outcome;
        double dialAfterHz;
    };
    const Case cases[] = {
        {2, 6074000, "done", 6074000},
        {2, 5970000, "done", 5970000},        // the passband's lower end
        {2, 5969999, "outside", 5970000},     // beyond it: refused, the dial stays
        {2, 40e6, "no band", 5970000},
        {3, 6070000, "no band", 0},           // not there
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hz);
        const auto tuned = side.TuneToHz(c.number, c.hz);
        const char* said = tuned == SideReceivers::Tuned::Done              ? "done"
                           : tuned == SideReceivers::Tuned::OutsidePassband ? "outside"
                                                                            : "no band";
        EXPECT_STREQ(said, c.outcome);
        EXPECT_EQ(side.DialHz(c.number), c.dialAfterHz);
    }
    EXPECT_TRUE(rig.driver.calls.empty()) << "a side receiver's dial sends nothing";
    EXPECT_EQ(second.dials.back(), 5970000 - 6060000);

    // The first receiver: inside the offset's reach as ever; a retune is held.
    EXPECT_EQ(rig.session.TuneToHz(6075300)->held, false);
    const std::optional<Sent> far = rig.session.TuneToHz(9500000);
    ASSERT_TRUE(far);
    EXPECT_TRUE(far->held);
    EXPECT_EQ(rig.receiver.LocalOscillatorHz(), 6060000);
    EXPECT_TRUE(rig.driver.calls.empty());

    // Its own settings: a mode and width of its own, the first's untouched.
    side.SetDemodulator(2, Mode::Usb, 1800);
    EXPECT_EQ(side.Settings(2).mode, Mode::Usb);
    EXPECT_EQ(second.settings.back().passbandHz, 1800);
    EXPECT_EQ(rig.session.Settings().mode, Mode::Usb) << "the first as it started";
    rig.session.SetDemodulator(Mode::Am, 0);
    EXPECT_EQ(side.Settings(2).mode, Mode::Usb);

    // A band button moves the local oscillator: the side receiver keeps its dial, and is
    // told where it falls now (outside, until the passband reaches it again).
    rig.receiver.SelectBand(4);
    EXPECT_FALSE(side.InsidePassband(2));
    EXPECT_EQ(second.dials.back(), side.DialFromLocalOscillatorHz(2));

    side.Remove(2);
    EXPECT_EQ(side.Count(), 0);
    EXPECT_FALSE(rig.session.TuneToHz(9500000)->held) << "alone again, the first retunes";
}

// A sweep of the band passes through bands on I/Q of the step before: while the mirrors
// are held nothing the engine reports is kept, each band still gets its own correction, and
// the place the sweep comes back to starts again from what it had.
TEST(Session, ASweepLeavesWhatEachBandLearnedAsItWas)
{
    SessionRig rig;
    rig.receiver.Start();
    rig.session.RememberLearnedMirrors({{"band6-in1", "band 6 before"}});
    StandInDemodulator engine;
    rig.session.Attach(engine);
    rig.session.SetListening(true);
    engine.learned = "band 4 before";

    rig.session.HoldLearnedMirrors(true);
    engine.learned = "band 4 on the sweep's I/Q";
    rig.receiver.SelectBand(5);
    EXPECT_EQ(engine.startedFrom.back(), "band 6 before") << "each band with its own correction";
    engine.learned = "band 6 on the sweep's I/Q";
    rig.receiver.SelectBand(4);  // nothing known there
    EXPECT_EQ(engine.startedFrom.back(), "");
    engine.learned = "band 5 on the sweep's I/Q";
    EXPECT_EQ(rig.session.LearnedMirrors(),
              (std::map<std::string, std::string>{{"band4-in1", "band 4 before"}, {"band6-in1", "band 6 before"}}))
        << "asked for meanwhile (the window saving its settings), nothing of the sweep";
    rig.receiver.SelectBand(3);
    EXPECT_EQ(engine.startedFrom.back(), "band 4 before");
    engine.learned = "band 4 on the sweep's I/Q, last step";
    rig.session.HoldLearnedMirrors(false);
    EXPECT_EQ(engine.startedFrom.back(), "band 4 before") << "back where it was, from what it had";

    engine.learned = "band 4 listening again";
    EXPECT_EQ(rig.session.LearnedMirrors(),
              (std::map<std::string, std::string>{{"band4-in1", "band 4 listening again"}, {"band6-in1", "band 6 before"}}));
    rig.session.Detach(engine);
}

}  // namespace
}  // namespace varnox
