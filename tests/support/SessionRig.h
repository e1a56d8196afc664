// A session on recording stand-ins, with an event loop the test turns by hand.
#pragma once

#include <deque>
#include <functional>

#include "session/Session.h"
#include "tests/support/Recorders.h"

namespace varnox::test {

// What the session hands the event loop waits here until the test runs it.
class HandLoop final : public EventLoop {
public:
    void Later(std::function<void()> task) override { tasks.push_back(std::move(task)); }
    // Runs what waits, and what that hands over in turn, until nothing is left.
    void RunAll()
    {
        while (!tasks.empty()) {
            auto task = std::move(tasks.front());
            tasks.pop_front();
            task();
        }
    }
    std::deque<std::function<void()>> tasks;
};

struct SessionRig {
    Timeline timeline;
    RecordingDriver driver{&timeline};
    RecordingReporter reporter{&timeline};
    RecordingPause pause{&timeline};
    HandLoop loop;
    Session session{driver, reporter, pause, loop};
    Receiver& receiver = session.Rx();
};

}  // namespace varnox::test
