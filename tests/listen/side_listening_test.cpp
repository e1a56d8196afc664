// The engine's receivers beside the first follow the session's: on while the session has
// them inside the passband, off when they go or the passband leaves them, on again when
// one comes back under the same number; the window told each time one came or went.
#include <gtest/gtest.h>

#include "listen/SideListening.h"
#include "sound/ListenEngine.h"
#include "tests/support/SessionRig.h"

namespace varnox {
namespace {

TEST(SideListening, TheEngineHearsWhatTheSessionHas)
{
    test::SessionRig rig;
    rig.receiver.Start();  // LO 6060 kHz
    rig.session.SetListening(true);
    rig.session.SetPassbandReachHz(90000);
    SideReceivers& side = rig.session.Side();
    ASSERT_TRUE(side.Add(3, 6100000));  // there before the window
    ListenEngine engine;
    int told = 0;
    {
        SideListening listening(rig.session, engine, [&] { ++told; });
        const auto on = [&] {
            return std::vector<bool>{engine.SideActive(2), engine.SideActive(3), engine.SideActive(4)};
        };
        EXPECT_EQ(on(), (std::vector<bool>{false, true, false}));

        ASSERT_EQ(side.Add(6050000), std::optional<int>(2));
        EXPECT_EQ(on(), (std::vector<bool>{true, true, false}));
        EXPECT_EQ(told, 1);
        side.TuneToHz(2, 6040000);  // tuned: nothing came or went
        EXPECT_EQ(told, 1);

        // The passband narrows (a lower rate): receiver 3 at +40 kHz is left out, and heard
        // again once it reaches that far.
        rig.session.SetPassbandReachHz(21600);
        EXPECT_EQ(on(), (std::vector<bool>{true, false, false}));
        rig.session.SetPassbandReachHz(90000);
        EXPECT_EQ(on(), (std::vector<bool>{true, true, false}));

        side.Remove(2);
        EXPECT_EQ(on(), (std::vector<bool>{false, true, false}));
        ASSERT_TRUE(side.Add(2, 6070000));
        EXPECT_EQ(on(), (std::vector<bool>{true, true, false}));
        EXPECT_EQ(told, 3);
        // Attached again after coming back: the session's readings ask the engine's target
        // (nothing while the engine does not listen, but asked without a crash).
        EXPECT_FALSE(side.Readings(2).has_value());
    }
    EXPECT_FALSE(engine.SideActive(3)) << "the window gone, the engine hears none of them";
}

}  // namespace
}  // namespace varnox
