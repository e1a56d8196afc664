// The capture's wake-up for its reader: asleep while it waits, woken once by the server's thread, nothing left over.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "sound/ReaderWake.h"

namespace varnox {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

long SwitchesOfThisThread()
{
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_nvcsw + usage.ru_nivcsw;
}

// A wait for data that does not come is one sleep to its deadline, not a poll: the engine
// waits like this for every block of I/Q, and each wake-up costs the machine a switch.
TEST(ReaderWake, AWaitForNothingSleepsToItsDeadline)
{
    ReaderWake wake;
    const long before = SwitchesOfThisThread();
    const auto start = Clock::now();
    EXPECT_FALSE(wake.WaitUntil([] { return false; }, start + 200ms));
    EXPECT_GE(Clock::now() - start, 200ms);
    EXPECT_LE(SwitchesOfThisThread() - before, 5) << "woken again and again while nothing came";
}

TEST(ReaderWake, ANotifyWakesTheWaitingReaderOnceAndLeavesNothingForTheNextWait)
{
    ReaderWake wake;
    std::atomic<bool> data{false};
    std::thread writer([&] {
        std::this_thread::sleep_for(50ms);
        data = true;
        wake.Notify();
        wake.Notify();  // a second callback while the reader is still on its way
    });
    const auto start = Clock::now();
    EXPECT_TRUE(wake.WaitUntil([&] { return data.load(); }, start + 5s));
    EXPECT_LT(Clock::now() - start, 2s);
    writer.join();
    // The data was read; the notifications that came for it do not end the next wait.
    EXPECT_FALSE(wake.WaitUntil([] { return false; }, Clock::now() + 30ms));
    // Nor does one that came while nobody waited.
    wake.Notify();
    EXPECT_FALSE(wake.WaitUntil([] { return false; }, Clock::now() + 30ms));
}

TEST(ReaderWake, DataAlreadyThereIsNotWaitedFor)
{
    ReaderWake wake;
    const auto start = Clock::now();
    EXPECT_TRUE(wake.WaitUntil([] { return true; }, start + 5s));
    EXPECT_LT(Clock::now() - start, 1s);
    // A deadline already past returns at once.
    EXPECT_FALSE(wake.WaitUntil([] { return false; }, start - 1s));
}

// The server's thread and the reader race for every block: each piece of data is seen,
// none waits for the deadline.
TEST(ReaderWake, EveryNotifiedBlockIsSeenAtOnce)
{
    ReaderWake wake;
    std::atomic<int> produced{0};
    constexpr int kBlocks = 2000;
    std::thread writer([&] {
        for (int i = 0; i < kBlocks; ++i) {
            produced.fetch_add(1);
            wake.Notify();
            if (i % 64 == 0) std::this_thread::sleep_for(100us);
        }
    });
    int consumed = 0;
    const auto start = Clock::now();
    while (consumed < kBlocks) {
        if (produced.load() > consumed) {
            consumed = produced.load();
            continue;
        }
        wake.WaitUntil([&] { return produced.load() > consumed; }, Clock::now() + 10s);
    }
    writer.join();
    EXPECT_LT(Clock::now() - start, 5s) << "a wait missed its notification";
}

}  // namespace
}  // namespace varnox
