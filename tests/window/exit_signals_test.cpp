// Termination signals: a byte through a pipe, handed on by the event loop.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include <csignal>
#include <memory>

#include "window/ExitSignals.h"

namespace varnox {
namespace {

bool WaitFor(const bool& flag)
{
    QElapsedTimer clock;
    clock.start();
    while (!flag && clock.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return flag;
}

TEST(ExitSignals, ASecondOneNeverTakesTheSignalsFromTheFirst)
{
    ExitSignals first;
    bool firstAsked = false;
    QObject::connect(&first, &ExitSignals::requested, [&] { firstAsked = true; });
    {
        // Made and gone while the first lives: if it took the pipe over, its end would
        // close the pipe and put the default action back, and SIGTERM below would end
        // this test program.
        ExitSignals second;
        bool secondAsked = false;
        QObject::connect(&second, &ExitSignals::requested, [&] { secondAsked = true; });
        EXPECT_FALSE(second.Pending());
    }
    ASSERT_EQ(std::raise(SIGTERM), 0);
    EXPECT_TRUE(first.Pending());
    EXPECT_TRUE(WaitFor(firstAsked));
    EXPECT_FALSE(first.Pending());
}

TEST(ExitSignals, EverySignalItTakesIsHandedOn)
{
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(sig);
        auto exitSignals = std::make_unique<ExitSignals>();
        bool asked = false;
        QObject::connect(exitSignals.get(), &ExitSignals::requested, [&] { asked = true; });
        ASSERT_EQ(std::raise(sig), 0);
        EXPECT_TRUE(WaitFor(asked));
    }
}

// A signal while the program starts, before its window or any event loop, waits for the
// event loop rather than ending the program with the default action.
TEST(ExitSignals, ASignalBeforeAnyEventLoopWaitsForIt)
{
    ExitSignals::CatchEarly();
    ASSERT_EQ(std::raise(SIGTERM), 0);
    ExitSignals exitSignals;
    EXPECT_TRUE(exitSignals.Pending());
    bool asked = false;
    QObject::connect(&exitSignals, &ExitSignals::requested, [&] { asked = true; });
    EXPECT_TRUE(WaitFor(asked));
}

}  // namespace
}  // namespace varnox
