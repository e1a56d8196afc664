// The dial while listening: where a set lands, what it sends, and the demodulator's mode
// and passband as the session keeps them.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "remote/RigModes.h"
#include "tests/support/SessionRig.h"

namespace varnox {
namespace {

using test::SessionRig;

std::size_t Writes(const SessionRig& rig)
{
    std::size_t n = 0;
    for (const auto& call : rig.driver.calls)
        n += call.function == "FT_Write";
    return n;
}

// From the start tuning (local oscillator 6060 kHz, offset +15 kHz), listening.
std::unique_ptr<SessionRig> Listening()
{
    auto rig = std::make_unique<SessionRig>();
    rig->receiver.Start();
    rig->session.SetListening(true);
    rig->driver.calls.clear();
    return rig;
}

TEST(Dial, LandsWithin1HzAndSendsOnlyBeyondTheOffsetBarsReach)
{
    struct Case {
        double hz;
        bool sends;
        double loHz;  // where the local oscillator is afterwards
    };
    const Case cases[] = {
        {6075000, false, 6060000},   // where it is
        {6075123, false, 6060000},   // the fine part alone
        {6074501, false, 6060000},   // rounds to the nearer kHz of the offset
        {6080499, false, 6060000},   // the bar's top and the fine part's top
        {6039500, false, 6060000},   // the bar's bottom and the fine part's bottom
        {6080500, true, 6065000},    // one Hz beyond: tuned so it sits at the offset
        {6039499, true, 6025000},
        {6090000, true, 6075000},
        {14074000, true, 14060000},  // another band; the remainder to offset and fine part
        {9500000, true, 9485000},    // a typed 9500 kHz after 6075.3: the dial exactly there
        {14074055, true, 14060000},
        {29999999, true, 30000000},  // the offset at +15 kHz cannot reach: the count nearest it
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hz);
        auto rig = Listening();
        const std::optional<Sent> sent = rig->session.TuneToHz(c.hz);
        ASSERT_TRUE(sent);
        EXPECT_NEAR(rig->receiver.DialHz(), c.hz, 1.0);
        EXPECT_EQ(rig->receiver.LocalOscillatorHz(), c.loHz);
        EXPECT_EQ(sent->streams > 0, c.sends);
        EXPECT_EQ(Writes(*rig) > 0, c.sends);
        EXPECT_GE(rig->receiver.FineHz(), -500);
        EXPECT_LE(rig->receiver.FineHz(), 499);
        // The readout shows the dial to the kHz, the offset on its bar.
        EXPECT_EQ(rig->receiver.FrequencyHz(), rig->receiver.DialHz() - rig->receiver.FineHz());
    }
}

TEST(Dial, OutsideTheReceiversRangeNothingChanges)
{
    for (double hz : {100000.0, 30000001.0, std::nan("")}) {
        auto rig = Listening();
        rig->session.TuneToHz(6075200);
        EXPECT_FALSE(rig->session.TuneToHz(hz));
        EXPECT_EQ(rig->receiver.DialHz(), 6075200);
        EXPECT_TRUE(rig->driver.calls.empty());
    }
}

TEST(Dial, FollowsTheOffsetBarAndTheCount)
{
    auto rig = Listening();
    rig->session.TuneToHz(6075250);
    rig->receiver.ChangeOffset(-3);
    EXPECT_EQ(rig->receiver.DialHz(), 6060000 - 3000 + 250);
    EXPECT_TRUE(rig->driver.calls.empty());
    rig->receiver.ChangeCount(1213);
    EXPECT_EQ(rig->receiver.DialHz(), 6065000 - 3000 + 250);
    EXPECT_EQ(rig->receiver.DialFromLocalOscillatorHz(), -2750);
}

TEST(Dial, NotListeningASetTunesAsTodayAndTheFinePartIsGone)
{
    auto rig = Listening();
    rig->session.TuneToHz(6075250);
    rig->session.SetListening(false);
    EXPECT_EQ(rig->receiver.DialHz(), 6075000);
    rig->driver.calls.clear();
    rig->session.TuneToHz(6080000);  // inside the reach, yet tuned: no demodulator to move
    EXPECT_EQ(rig->receiver.FrequencyHz(), 6080000);
    EXPECT_EQ(rig->receiver.OffsetKhz(), 15);
    EXPECT_EQ(Writes(*rig), 1u);
}

TEST(Dial, ModeAndPassband)
{
    struct Step {
        Mode mode;
        int passbandHz;
        Mode wantMode;
        int wantHz;
    };
    const Step steps[] = {
        {Mode::Am, 0, Mode::Am, 6000},      // 0: the mode's default
        {Mode::Usb, 0, Mode::Usb, 2400},
        {Mode::Cw, -1, Mode::Cw, 500},      // -1: the width this mode last had, its default so far
        {Mode::Cw, 0, Mode::Cw, 500},
        {Mode::Lsb, 1800, Mode::Lsb, 1800},
        {Mode::Am, 0, Mode::Am, 6000},
        {Mode::Am, 50, Mode::Am, 100},      // brought inside the filter's range
        {Mode::Cwr, 99999, Mode::Cwr, 20000},
        {Mode::Usb, -7, Mode::Usb, 2400},   // another negative: the default
        {Mode::Lsb, -1, Mode::Lsb, 1800},   // LSB's own last width, as a rig keeps one a mode
        {Mode::Cwr, -1, Mode::Cwr, 20000},
    };
    SessionRig rig;
    EXPECT_FALSE(rig.session.DemodulatorChosen());
    for (const Step& s : steps) {
        rig.session.SetDemodulator(s.mode, s.passbandHz);
        EXPECT_EQ(rig.session.Settings().mode, s.wantMode);
        EXPECT_EQ(rig.session.Settings().passbandHz, s.wantHz);
    }
    EXPECT_TRUE(rig.session.DemodulatorChosen());
    EXPECT_TRUE(rig.driver.calls.empty());
}

TEST(Dial, ModeNamesAClientSends)
{
    struct Case {
        const char* name;
        std::optional<Mode> mode;
    };
    // The synchronous modes are refused until their detector is in the chain.
    const Case cases[] = {{"AM", Mode::Am},      {"USB", Mode::Usb},    {"LSB", Mode::Lsb},
                          {"CW", Mode::Cw},      {"CWR", Mode::Cwr},    {"PKTUSB", Mode::Usb},
                          {"PKTLSB", Mode::Lsb}, {"SAM", Mode::Sam},    {"SAL", Mode::Sal},
                          {"SAH", Mode::Sah}, {"FM", std::nullopt},  {"RTTY", std::nullopt},
                          {"usb", std::nullopt}, {"", std::nullopt}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ModeFromRigName(c.name), c.mode);
    }
}

}  // namespace
}  // namespace varnox
