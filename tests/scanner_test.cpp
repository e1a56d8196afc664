// Scanning on a fake clock and a fake squelch: where a scan stops, how long it stays, where it
// goes on, and what ends it; the stops of the memories, a range and the schedules' hour.
#include <gtest/gtest.h>

#include <chrono>
#include <limits>
#include <string>
#include <vector>

#include "remote/RigSession.h"
#include "remote/SessionRigTarget.h"
#include "scan/ScanText.h"
#include "scan/Scanner.h"
#include "stations/ScheduleParser.h"
#include "tests/support/SessionRig.h"

namespace varnox {
namespace {

using namespace std::chrono_literals;

constexpr ScanMs Never = ScanMs(std::numeric_limits<int>::max());

// A carrier on the air from `on` to `off` (from the start of the test).
struct Carrier {
    double kHz;
    float dbm;
    ScanMs on = 0ms;
    ScanMs off = Never;
};

// The band as a squelch hears it at the dial: open on a carrier within 1 kHz, and, as the
// real squelch holds, for `hold` after the carrier went or the dial left it.
class FakeSquelch final : public SessionListener {
public:
    FakeSquelch(Session& session, const ScanTime& start, const ScanTime& now)
        : session_(session), start_(start), now_(now), dialHz_(session.DialHz())
    {
        session_.AddListener(*this);
    }
    ~FakeSquelch() override { session_.RemoveListener(*this); }

    std::optional<ScanSense> Read() const
    {
        if (const Carrier* c = OpenAt(session_.DialHz()))
            return ScanSense{true, c->dbm};
        if (now_ < openUntil_)
            return ScanSense{true, leftDbm_};
        return ScanSense{false, -121};
    }

    std::vector<Carrier> carriers;
    ScanMs hold = 0ms;

private:
    const Carrier* OpenAt(double dialHz) const
    {
        for (const Carrier& c : carriers)
            if (std::abs(c.kHz * 1000 - dialHz) <= 1000 && now_ >= start_ + c.on && now_ < start_ + c.off + hold)
                return &c;
        return nullptr;
    }
    void DialChanged() override
    {
        if (const Carrier* left = OpenAt(dialHz_)) {
            openUntil_ = now_ + hold;
            leftDbm_ = left->dbm;
        }
        dialHz_ = session_.DialHz();
    }

    Session& session_;
    const ScanTime& start_;
    const ScanTime& now_;
    double dialHz_;
    ScanTime openUntil_{};
    float leftDbm_ = -121;
};

// What the scan told, each line with its time in ms from the start.
struct Transcript final : ScanEvents {
    Transcript(const ScanTime& start, const ScanTime& now) : start_(start), now_(now) {}
    void ScanTuned(const ScanStop& stop) override { Log("tuned " + FormatKhz(stop.kHz)); }
    void ScanStoppedOn(const ScanStop& stop, float dbm) override { Log(StoppedText(FormatKhz(stop.kHz), stop.name, dbm)); }
    void ScanEnded(ScanEnd why) override { Log(EndText(why)); }
    void Log(const std::string& text)
    {
        lines.push_back(std::to_string((now_ - start_) / 1ms) + " " + text);
    }
    std::vector<std::string> lines;

private:
    const ScanTime& start_;
    const ScanTime& now_;
};

const std::vector<Memory> ThreeMemories = {
    {1, 6085, "Evening net", ""},
    {2, 6065, "Quiet one", ""},
    {3, 6075, "Kappa Relay Eins", ""},
};

// The receiver at its start (6075 kHz), listening with the squelch set, and a scanner.
struct ScanRig {
    ScanRig()
    {
        rig.receiver.Start();
        rig.session.SetListening(true);
        rig.session.ChangeSettings([](ListenSettings& s) { s.squelch.level = 0.5f; });
    }

    // The scan run by its own due times up to `ms` from the start.
    void RunTo(int ms)
    {
        const ScanTime end = start + ScanMs(ms);
        rig.loop.RunAll();
        while (const std::optional<ScanTime> due = scanner.Due()) {
            if (*due > end)
                break;
            now = std::max(now, *due);
            scanner.Advance();
            rig.loop.RunAll();
        }
        now = end;
    }

    test::SessionRig rig;
    ScanTime start = ScanTime() + 1h;
    ScanTime now = start;
    FakeSquelch squelch{rig.session, start, now};
    Transcript told{start, now};
    Scanner scanner{rig.session, [this] { return now; }, [this] { return squelch.Read(); }, told};
};

ScanTiming Timing(ScanHold hold)
{
    ScanTiming t;
    t.dwell = 100ms;
    t.clearing = 900ms;
    t.hold = hold;
    t.resumeAfter = 500ms;
    t.stayFor = 1000ms;
    return t;
}

TEST(Scanner, StopsWhereTheSquelchOpensStaysAsToldAndGoesOn)
{
    struct Action {
        int ms;
        enum { Skip, Stop } what;
    };
    struct Case {
        const char* what;
        std::vector<Carrier> carriers;
        ScanMs squelchHold;
        ScanHold hold;
        std::vector<Action> actions;
        int runTo;
        std::vector<std::string> told;
        std::optional<ScanList> stops = std::nullopt;  // the three memories unless given
    };
    const Case cases[] = {
        {"for a time: the memory with a signal is stopped on, the others passed",
         {{6075, -63}}, 0ms, ScanHold::ForTime, {}, 1500,
         {"0 tuned 6065", "100 tuned 6075", "200 Stopped on 6075 kHz, Kappa Relay Eins, S9+10", "1200 tuned 6085",
          "1300 tuned 6065", "1400 tuned 6075", "1500 Stopped on 6075 kHz, Kappa Relay Eins, S9+10"}},
        {"while there: on again once the signal has been gone for the resume delay",
         {{6075, -63, 0ms, 650ms}}, 0ms, ScanHold::WhileThere, {}, 1500,
         {"0 tuned 6065", "100 tuned 6075", "200 Stopped on 6075 kHz, Kappa Relay Eins, S9+10", "1200 tuned 6085",
          "1300 tuned 6065", "1400 tuned 6075", "1500 tuned 6085"}},
        {"while there: a signal back within the delay keeps the stop, said once",
         {{6075, -63, 0ms, 650ms}, {6075, -70, 900ms}}, 0ms, ScanHold::WhileThere, {}, 3000,
         {"0 tuned 6065", "100 tuned 6075", "200 Stopped on 6075 kHz, Kappa Relay Eins, S9+10"}},
        {"the squelch's hold after a stop is waited out, not taken for a signal",
         {{6075, -63}}, 300ms, ScanHold::ForTime, {}, 1800,
         {"0 tuned 6065", "300 tuned 6075", "400 Stopped on 6075 kHz, Kappa Relay Eins, S9+10", "1400 tuned 6085",
          "1700 tuned 6065", "1800 tuned 6075"}},
        {"two signals in a row: the second is stopped on once the clearing time has passed",
         {{6075, -63}, {6085, -80}}, 300ms, ScanHold::ForTime, {}, 2800,
         {"0 tuned 6065", "300 tuned 6075", "400 Stopped on 6075 kHz, Kappa Relay Eins, S9+10", "1400 tuned 6085",
          "2300 Stopped on 6085 kHz, Evening net, S7"}},
        {"skip goes on at once; the next frequency's squelch is waited out",
         {{6075, -63}}, 300ms, ScanHold::WhileThere, {{1000, Action::Skip}}, 1500,
         {"0 tuned 6065", "300 tuned 6075", "400 Stopped on 6075 kHz, Kappa Relay Eins, S9+10", "1000 tuned 6085",
          "1300 tuned 6065", "1400 tuned 6075", "1500 Stopped on 6075 kHz, Kappa Relay Eins, S9+10"}},
        {"skip between stops goes on too",
         {}, 0ms, ScanHold::WhileThere, {{150, Action::Skip}}, 300,
         {"0 tuned 6065", "100 tuned 6075", "150 tuned 6085", "250 tuned 6065"}},
        {"stop leaves the receiver where the scan was",
         {{6075, -63}}, 0ms, ScanHold::WhileThere, {{700, Action::Stop}}, 5000,
         {"0 tuned 6065", "100 tuned 6075", "200 Stopped on 6075 kHz, Kappa Relay Eins, S9+10", "700 Scan stopped"}},
        {"a range from its first step to its last, then round again",
         {}, 0ms, ScanHold::WhileThere, {}, 300,
         {"0 tuned 6060", "100 tuned 6070", "200 tuned 6080", "300 tuned 6060"}, ScanList::Range(6060, 6084, 10)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScanRig scan;
        scan.squelch.carriers = c.carriers;
        scan.squelch.hold = c.squelchHold;
        ASSERT_TRUE(scan.scanner.Start(c.stops ? *c.stops : ScanList::Memories(ThreeMemories), Timing(c.hold)));
        for (const Action& a : c.actions) {
            scan.RunTo(a.ms);
            if (a.what == Action::Skip)
                scan.scanner.Skip();
            else
                scan.scanner.Stop();
        }
        scan.RunTo(c.runTo);
        EXPECT_EQ(scan.told.lines, c.told);
    }
}

// Listening is what a scan reads: without it, or without a squelch to open, it says why
// and tunes nothing; and when either goes while it scans, the scan ends there.
TEST(Scanner, NeedsListeningAndASquelchAndEndsWhenEitherGoes)
{
    struct Case {
        const char* what;
        std::function<void(ScanRig&)> before;  // before the start
        std::function<void(ScanRig&)> during;  // at 150 ms
        std::vector<std::string> told;
    };
    const std::string notListening = EndText(ScanEnd::NotListening);
    const std::string noSquelch = EndText(ScanEnd::NoSquelch);
    const Case cases[] = {
        {"not listening", [](ScanRig& s) { s.rig.session.SetListening(false); }, nullptr, {"0 " + notListening}},
        {"squelch off", [](ScanRig& s) { s.rig.session.ChangeSettings([](ListenSettings& l) { l.squelch.level = 0; }); },
         nullptr, {"0 " + noSquelch}},
        {"listening stops", nullptr, [](ScanRig& s) { s.rig.session.Gate().Run([&] { s.rig.session.SetListening(false); }); },
         {"0 tuned 6065", "100 tuned 6075", "150 " + notListening}},
        {"the squelch turned off", nullptr,
         [](ScanRig& s) { s.rig.session.ChangeSettings([](ListenSettings& l) { l.squelch.level = 0; }); },
         {"0 tuned 6065", "100 tuned 6075", "150 " + noSquelch}},
        {"tuned by another control", nullptr,
         [](ScanRig& s) { s.rig.session.Gate().Run([&] { s.rig.session.TuneToHz(7050000); }); },
         {"0 tuned 6065", "100 tuned 6075", "150 " + EndText(ScanEnd::TunedElsewhere)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScanRig scan;
        if (c.before)
            c.before(scan);
        const double dialBefore = scan.rig.session.DialHz();
        const bool started = scan.scanner.Start(ScanList::Memories(ThreeMemories), Timing(ScanHold::WhileThere));
        EXPECT_EQ(started, c.before == nullptr);
        if (!started) {
            EXPECT_EQ(scan.rig.session.DialHz(), dialBefore);
        }
        scan.RunTo(150);
        if (c.during)
            c.during(scan);
        scan.RunTo(2000);
        EXPECT_EQ(scan.told.lines, c.told);
        EXPECT_FALSE(scan.scanner.Scanning());
        EXPECT_FALSE(scan.scanner.Due());
    }

    ScanRig empty;
    EXPECT_FALSE(empty.scanner.Start(ScanList::Memories({}), Timing(ScanHold::WhileThere)));
    EXPECT_EQ(empty.told.lines, std::vector<std::string>{"0 Nothing to scan"});
}

// A rig client's set ends the scan before it runs, whether it is taken or refused, so the
// scan never tunes over it; reads leave the scan going.
TEST(Scanner, ARigClientsSetStopsTheScanAndItsReadsDoNot)
{
    struct Case {
        const char* line;
        bool stops;
        double dialHz;  // afterwards, when it stops
    };
    const Case cases[] = {
        {"f", false, 0},
        {"m", false, 0},
        {"\\dump_state", false, 0},
        {"F 7050000", true, 7050000},
        {"+\\set_freq 9535000", true, 9535000},
        {"M AM 0", true, 6075000},
        {"F 100", true, 6075000},  // refused, and still the client's
        {"f F 6085000", true, 6085000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        ScanRig scan;
        SessionRigTarget target(scan.rig.session);
        RigSession client(target);
        scan.squelch.carriers = {{6075, -63}};
        ASSERT_TRUE(scan.scanner.Start(ScanList::Memories(ThreeMemories), Timing(ScanHold::WhileThere)));
        scan.RunTo(500);
        ASSERT_TRUE(scan.scanner.OnSignal());
        // As the server runs a set: an action of the gate.
        scan.rig.session.Gate().Post([&] { client.Run(c.line); });
        scan.RunTo(2000);
        EXPECT_EQ(scan.scanner.Scanning(), !c.stops);
        if (c.stops) {
            EXPECT_EQ(scan.told.lines.back(), "500 Scan stopped by remote control");
            EXPECT_EQ(scan.rig.session.DialHz(), c.dialHz);
        }
    }
}

// A step is an action of the gate: behind an open box it waits, and its time runs from
// when it ran; a step whose stream fails ends the scan at its first box.
TEST(Scanner, AStepWaitsBehindABoxAndAFailedStreamEndsTheScan)
{
    ScanRig scan;
    ASSERT_TRUE(scan.scanner.Start(ScanList::Memories(ThreeMemories), Timing(ScanHold::WhileThere)));
    {
        ActionGate::NestedLoop box(scan.rig.session.Gate());
        scan.RunTo(400);
        EXPECT_FALSE(scan.scanner.Due()) << "the step to 6075 kHz waits behind the box";
        EXPECT_EQ(scan.rig.session.DialHz(), 6065000);
    }
    scan.RunTo(500);
    EXPECT_EQ(scan.told.lines, (std::vector<std::string>{"0 tuned 6065", "400 tuned 6075", "500 tuned 6085"}));

    // 6085 kHz lies beyond the offset's reach from the start: the receiver was tuned.
    ScanRig failing;
    failing.rig.driver.SetStatus("FT_Open", FT_DEVICE_NOT_FOUND);
    ASSERT_TRUE(failing.scanner.Start(ScanList::Memories(ThreeMemories), Timing(ScanHold::WhileThere)));
    failing.RunTo(1000);
    EXPECT_EQ(failing.told.lines,
              (std::vector<std::string>{"0 tuned 6065", "100 tuned 6075", "200 " + EndText(ScanEnd::AdapterFailed)}));
    EXPECT_EQ(failing.rig.reporter.reports.size(), 1u) << "the step's box, and no stream after it";
}

// A receiver beside the first keeps the local oscillator where it is: a stop it would have
// to move is not tuned, and the scan ends there rather than read another frequency's squelch.
TEST(Scanner, AStepTheReceiversBesideTheFirstHoldEndsTheScan)
{
    ScanRig scan;
    ASSERT_TRUE(scan.rig.session.Side().Add(6070000));
    ASSERT_TRUE(scan.scanner.Start(ScanList::Memories(ThreeMemories), Timing(ScanHold::WhileThere)));
    scan.RunTo(1000);
    EXPECT_EQ(scan.told.lines,
              (std::vector<std::string>{"0 tuned 6065", "100 tuned 6075", "200 " + EndText(ScanEnd::OutsidePassband)}));
    EXPECT_EQ(scan.rig.session.DialHz(), 6075000);
    EXPECT_FALSE(scan.scanner.Scanning());
}

std::vector<std::string> Stops(const ScanList& list)
{
    std::vector<std::string> stops;
    for (std::size_t i = 0; i < list.Size(); ++i) {
        const ScanStop stop = list.At(i);
        stops.push_back(FormatKhz(stop.kHz) + (stop.name.empty() ? "" : " " + stop.name));
    }
    return stops;
}

TEST(ScanList, ARangesEndsAndSteps)
{
    struct Case {
        double from, to, step;
        std::vector<std::string> stops;
    };
    const Case cases[] = {
        {6000, 6010, 5, {"6000", "6005", "6010"}},
        {6000, 6012, 5, {"6000", "6005", "6010"}},      // the last step that does not pass the end
        {6010, 6000, 5, {"6010", "6005", "6000"}},      // downwards
        {7000, 7000, 5, {"7000"}},
        {7000, 7002, 5, {"7000"}},
        {7000, 7000.003, 0.001, {"7000", "7000.001", "7000.002", "7000.003"}},  // to the Hz
        {9400.5, 9402, 0.5, {"9400.5", "9401", "9401.5", "9402"}},
        {130, 130.02, 0.01, {"130", "130.01", "130.02"}},  // the receiver's lowest
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.from) + " to " + std::to_string(c.to) + " by " + std::to_string(c.step));
        const std::optional<ScanList> list = ScanList::Range(c.from, c.to, c.step);
        ASSERT_TRUE(list);
        EXPECT_EQ(Stops(*list), c.stops);
    }

    // The whole range to the Hz is worked out, not listed.
    const std::optional<ScanList> all = ScanList::Range(130, 30000, 0.001);
    ASSERT_TRUE(all);
    EXPECT_EQ(all->Size(), 29'870'001u);
    EXPECT_EQ(all->At(all->Size() - 1).kHz, 30000);

    struct Bad {
        double from, to, step;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (const Bad& b : {Bad{129, 6000, 5}, Bad{6000, 30001, 5}, Bad{nan, 6000, 5}, Bad{6000, 6100, 0},
                         Bad{6000, 6100, -5}, Bad{6000, 6100, 0.0004}, Bad{6000, 6100, nan}}) {
        SCOPED_TRACE(std::to_string(b.from) + " to " + std::to_string(b.to) + " by " + std::to_string(b.step));
        std::string error;
        EXPECT_FALSE(ScanList::Range(b.from, b.to, b.step, &error));
        EXPECT_FALSE(error.empty());
    }
}

TEST(ScanList, MemoriesByFrequencyAndTheSchedulesStationsOfTheHour)
{
    const std::vector<Memory> memories = {
        {1, 9535, "Later", ""},  {2, 6075.3, "Kappa Relay Eins", ""}, {3, 50000, "Beyond the receiver", ""},
        {4, 6075.3, "Same place", ""}, {5, 6075.301, "A Hz above", ""}, {6, 153, "Long wave", ""},
    };
    EXPECT_EQ(Stops(ScanList::Memories(memories)),
              (std::vector<std::string>{"153 Long wave", "6075.3 Kappa Relay Eins", "6075.301 A Hz above", "9535 Later"}));

    StationIndex index;
    index.Add(ParseSchedule("9535;0000-2400;;SUI;All day;;;\n"
                            "6075;1200-1300;;D;Kappa Relay Eins;;;\n"
                            "6075;1200-1300;;D;Kappa Relay Zwei;;;\n"
                            "5995;0600-0700;;F;Morning only;;;\n"
                            "7300;1200-1300;Sa,Su;G;Weekends;;;\n"
                            "6000;1200-1300;irr;I;Now and then;;;\n"
                            "100;0000-2400;;X;Below the receiver;;;\n"
                            "13650;2300-0100;;CHN;Across midnight;;;\n"));
    // Monday 5 January 2026, 12:30 UTC.
    const UtcInstant noon = ToUtcInstant(std::chrono::sys_days(std::chrono::year(2026) / 1 / 5) + 12h + 30min);
    EXPECT_EQ(Stops(ScanList::OnAir(index, noon)),
              (std::vector<std::string>{"6000 Now and then", "6075 Kappa Relay Eins", "9535 All day"}));
    const UtcInstant midnight = ToUtcInstant(std::chrono::sys_days(std::chrono::year(2026) / 1 / 6) + 30min);
    EXPECT_EQ(Stops(ScanList::OnAir(index, midnight)), (std::vector<std::string>{"9535 All day", "13650 Across midnight"}));
}

}  // namespace
}  // namespace varnox
