// The start-up fills the first tuning's settle pause with work that sends nothing: the pause
// keeps at least its length, and the work runs before that tuning's stream goes out.
#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include "adapter/Pause.h"
#include "receiver/Receiver.h"
#include "tests/support/Recorders.h"

namespace varnox {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

TEST(PauseWithWork, TheWorkTakesItsTimeOutOfThePauseNeverMore)
{
    struct Case {
        std::chrono::microseconds workTakes;
        std::vector<unsigned> slept;  // what the real pause is left to sleep
    };
    const Case cases[] = {
        {0us, {10}},
        {3200us, {7}},   // 6.8 ms left: rounded up, never shorter
        {9999us, {1}},
        {10000us, {}},
        {25000us, {}},   // longer work lengthens the pause; nothing is added to it
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.workTakes.count());
        Clock::time_point now{};
        test::RecordingPause sleeper;
        PauseWithWork pause(sleeper, [&] { return now; });
        int worked = 0;
        pause.DuringNext([&] {
            ++worked;
            now += c.workTakes;
        });
        pause.Sleep(10);
        EXPECT_EQ(worked, 1);
        EXPECT_EQ(sleeper.pauses, c.slept);

        // Only the first pause carries the work; later ones sleep whole, and nothing is left to finish.
        pause.Sleep(10);
        pause.FinishWork();
        EXPECT_EQ(worked, 1);
        EXPECT_EQ(sleeper.pauses.back(), 10u);
    }
}

TEST(PauseWithWork, WorkNoPauseTookIsDoneWhenFinished)
{
    test::RecordingPause sleeper;
    PauseWithWork pause(sleeper);
    int worked = 0;
    pause.DuringNext([&] { ++worked; });
    pause.FinishWork();
    pause.FinishWork();
    EXPECT_EQ(worked, 1);
    EXPECT_TRUE(sleeper.pauses.empty());
}

// At start the first pause is the PLL's settle pause inside the first tuning, before its
// stream is written: the work runs while nothing of that tuning has reached the adapter.
TEST(PauseWithWork, AtStartTheWorkRunsInTheFirstTuningsSettlePauseBeforeItsStream)
{
    test::RecordingDriver driver;
    test::RecordingReporter reporter;
    test::RecordingPause sleeper;
    PauseWithWork pause(sleeper);
    Receiver receiver(driver, reporter, pause);
    std::size_t writesDuringWork = 99;
    pause.DuringNext([&] { writesDuringWork = driver.Writes().size(); });

    receiver.Start(std::nullopt);

    EXPECT_EQ(writesDuringWork, 0u);
    ASSERT_EQ(driver.Writes().size(), 1u) << "the tuning went out after the work";
    ASSERT_FALSE(sleeper.pauses.empty());
    EXPECT_LE(sleeper.pauses.front(), 10u);
    EXPECT_TRUE(reporter.reports.empty());
}

}  // namespace
}  // namespace varnox
