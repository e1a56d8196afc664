// The receiver object as front ends drive it: what a read answers while an operation has a
// box open, and where a frequency set lands whatever came before it.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "tests/support/CoreRig.h"
#include "tuning/BandPlan.h"

namespace varnox {
namespace {

using test::CoreRig;

// A remote read is answered at once, also while an error box of a band change is up: it
// gets the state before the change or the new one, never the new band's scale with the
// old count.
TEST(Receiver, AReadInsideAHalfAppliedBandChangeAnswersTheStateBeforeOrAfter)
{
    struct Case {
        FrequencyPlan from;
        std::size_t band;
        double beforeHz;
        double afterHz;
    };
    const Case cases[] = {
        {{3, 2000}, 5, 10015000, 30015000},  // the count clamps to 1200 inside the range setter
        {{0, 300}, 1, 165000, 415000},       // the count moves up to 400
        {{3, 1212}, 4, 6075000, 12135000},   // the count stays where it is
        {{5, 800}, 3, 20015000, 4015000},    // into the start band: the preselector follows
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.band);
        auto rig = std::make_unique<CoreRig>();
        rig->receiver.Start(c.from);
        ASSERT_EQ(rig->receiver.FrequencyHz(), c.beforeHz);
        const double loBefore = rig->receiver.LocalOscillatorHz();

        rig->driver.SetStatus("FT_Open", FT_DEVICE_NOT_FOUND);
        std::vector<double> readInBoxes;
        std::vector<double> loInBoxes;
        rig->reporter.whileShown = [&](const std::string&) {
            readInBoxes.push_back(rig->receiver.FrequencyHz());
            loInBoxes.push_back(rig->receiver.LocalOscillatorHz());
        };
        const Sent sent = rig->receiver.SelectBand(c.band);

        EXPECT_FALSE(sent.reachedAdapter);
        ASSERT_FALSE(readInBoxes.empty());
        const double loAfter = rig->receiver.LocalOscillatorHz();
        for (std::size_t i = 0; i < readInBoxes.size(); ++i) {
            EXPECT_TRUE(readInBoxes[i] == c.beforeHz || readInBoxes[i] == c.afterHz) << "box " << i << ": " << readInBoxes[i];
            EXPECT_TRUE(loInBoxes[i] == loBefore || loInBoxes[i] == loAfter) << "box " << i << ": " << loInBoxes[i];
        }
        EXPECT_EQ(rig->receiver.FrequencyHz(), c.afterHz) << "the new state once the change is whole";
    }
}

// A frequency planned from the state in force and applied, as a set from a client does.
std::optional<Sent> TuneToHz(Receiver& receiver, double hz)
{
    const std::optional<DialPlan> plan = receiver.Plan(hz, DialAim::Readout);
    if (!plan)
        return std::nullopt;
    return receiver.Apply(*plan);
}

// A client's sets in turn: 7080 kHz is 7080 kHz whether the last set left 2...10 MHz or
// 4...20 MHz in force, because 2...10 MHz tunes it exactly.
TEST(Receiver, ASetLandsAsCloseAsTheReceiverCanWhateverCameBefore)
{
    for (double before : {3575000.0, 14025000.0}) {
        SCOPED_TRACE(before);
        auto rig = std::make_unique<CoreRig>();
        rig->receiver.Start();
        ASSERT_TRUE(TuneToHz(rig->receiver, before).has_value());
        EXPECT_EQ(rig->receiver.FrequencyHz(), before);
        const auto sent = TuneToHz(rig->receiver, 7080000);
        ASSERT_TRUE(sent.has_value());
        EXPECT_TRUE(sent->reachedAdapter);
        EXPECT_EQ(rig->receiver.FrequencyHz(), 7080000);
        EXPECT_EQ(rig->receiver.BandInForce(), StartBand);
    }
    auto rig = std::make_unique<CoreRig>();
    rig->receiver.Start();
    EXPECT_FALSE(TuneToHz(rig->receiver, 30000001).has_value());
    EXPECT_EQ(rig->receiver.FrequencyHz(), 6075000) << "a refused set changes nothing";
}

}  // namespace
}  // namespace varnox
