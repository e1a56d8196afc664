// One action at a time: what a nested event loop delivers waits its turn.
#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

#include "session/EventLoop.h"

namespace varnox {

// Every action (a click, a scroll-bar change, a remote command, a typed frequency) enters
// through Run or Post. While an action has an error box or the file dialog open, the event
// loop of that box still delivers timers, sockets and queued events; an action they start
// must not build a stream while the running one holds the adapter, so it waits and runs
// whole once the running action and its boxes have ended. Changes that an action makes
// synchronously (the range setters that re-tune, the preselector step) belong to it and
// run at once. All calls come from the event loop's thread.
class ActionGate final {
public:
    explicit ActionGate(EventLoop& loop) : loop_(loop) {}
    ActionGate(const ActionGate&) = delete;
    ActionGate& operator=(const ActionGate&) = delete;
    ~ActionGate();

    // Now, unless a nested loop is open (whoever opened it) or others wait; then in order,
    // once no action runs and no nested loop is open.
    void Run(std::function<void()> action);
    // Always as an event of its own, behind everything already waiting, once no action runs
    // and no nested loop is open.
    void Post(std::function<void()> action);

    bool Running() const { return depth_ > 0; }
    // The front ends are gone: whatever waits is dropped, and nothing runs any more.
    void Stop();
    std::size_t Waiting() const { return waiting_.size(); }

    // Marks a modal loop (error box, file dialog), of the running action or of none.
    class NestedLoop {
    public:
        explicit NestedLoop(ActionGate& gate);
        ~NestedLoop();
        NestedLoop(const NestedLoop&) = delete;
        NestedLoop& operator=(const NestedLoop&) = delete;

    private:
        ActionGate& gate_;
    };

    // A modal loop is about to open: whatever holds a press (a scroll bar's repeat) lets go.
    void OnNestedLoopOpening(std::function<void()> observer) { loopOpening_.push_back(std::move(observer)); }
    // An action has ended, with its boxes: the moment to carry out a close that waited,
    // even if more actions wait their turn, and to redraw what the action changed.
    void OnActionEnded(std::function<void()> observer) { actionEnded_.push_back(std::move(observer)); }

private:
    void RunNow(const std::function<void()>& action);
    void ScheduleNext();
    void RunNext();

    EventLoop& loop_;
    int depth_ = 0;
    int nestedLoops_ = 0;
    bool scheduled_ = false;
    bool stopped_ = false;
    std::deque<std::function<void()>> waiting_;
    std::vector<std::function<void()>> loopOpening_;
    std::vector<std::function<void()>> actionEnded_;
    // Shared with the task handed to the event loop, which may outlive the gate.
    std::shared_ptr<ActionGate*> self_ = std::make_shared<ActionGate*>(this);
};

}  // namespace varnox
