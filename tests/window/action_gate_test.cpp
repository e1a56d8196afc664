// The action gate on its own: what waits behind a box, and an action that throws.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include <stdexcept>
#include <string>
#include <vector>

#include "window/ActionGate.h"

namespace varnox {
namespace {

void SpinUntil(const std::function<bool()>& done)
{
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

TEST(ActionGate, AnActionThatThrowsStillEndsAndWhatWaitsStillRuns)
{
    ActionGate gate;
    std::vector<std::string> ran;
    int ended = 0;
    QObject::connect(&gate, &ActionGate::actionEnded, [&] { ++ended; });

    EXPECT_THROW(gate.Run([&] {
        // A command posted while the action runs waits for it.
        gate.Post([&] { ran.push_back("posted"); });
        throw std::runtime_error("fault inside an action");
    }),
                 std::runtime_error);
    EXPECT_FALSE(gate.Running());

    SpinUntil([&] { return !ran.empty(); });
    EXPECT_EQ(ran, std::vector<std::string>{"posted"});
    EXPECT_EQ(gate.Waiting(), 0u);
    // Later actions run at once again, as after any action.
    gate.Run([&] { ran.push_back("click"); });
    EXPECT_EQ(ran, (std::vector<std::string>{"posted", "click"}));
    EXPECT_GE(ended, 2);
}

TEST(ActionGate, AThrowInsideABoxLeavesNoBoxBehind)
{
    ActionGate gate;
    std::vector<std::string> ran;
    EXPECT_THROW(gate.Run([&] {
        ActionGate::NestedLoop box(gate);
        // Delivered by the box's loop: waits for the action.
        gate.Run([&] { ran.push_back("click in the box"); });
        throw std::runtime_error("fault while a box is open");
    }),
                 std::runtime_error);
    EXPECT_FALSE(gate.Running());
    SpinUntil([&] { return !ran.empty(); });
    EXPECT_EQ(ran, std::vector<std::string>{"click in the box"});
    // The box is gone with the action: the next click runs at once, not behind it.
    gate.Run([&] { ran.push_back("next click"); });
    EXPECT_EQ(ran.back(), "next click");
}

}  // namespace
}  // namespace varnox
