#include "session/ActionGate.h"

#include <exception>
#include <memory>

namespace varnox {

ActionGate::~ActionGate() { *self_ = nullptr; }

void ActionGate::Run(std::function<void()> action)
{
    if (stopped_)
        return;
    // Behind a box (of the running action, or of none), or behind actions that already wait
    // their turn.
    if (nestedLoops_ > 0 || (depth_ == 0 && !waiting_.empty())) {
        waiting_.push_back(std::move(action));
        if (depth_ == 0)
            ScheduleNext();
        return;
    }
    RunNow(action);
}

void ActionGate::Post(std::function<void()> action)
{
    if (stopped_)
        return;
    waiting_.push_back(std::move(action));
    if (depth_ == 0)
        ScheduleNext();
}

void ActionGate::RunNow(const std::function<void()>& action)
{
    {
        // An action that throws still ends: otherwise nothing waiting would ever run again
        // and a close would wait for good.
        struct Leave {
            ActionGate& gate;
            ~Leave()
            {
                --gate.depth_;
                if (std::uncaught_exceptions() > 0 && gate.depth_ == 0 && !gate.waiting_.empty())
                    gate.ScheduleNext();
            }
        } leave{*this};
        ++depth_;
        action();
    }
    if (depth_ > 0)
        return;
    for (const auto& observer : actionEnded_)
        observer();
    if (!waiting_.empty())
        ScheduleNext();
}

void ActionGate::Stop()
{
    stopped_ = true;
    waiting_.clear();
}

void ActionGate::ScheduleNext()
{
    // One waiting action per event, so whatever the window queued in between (paints,
    // a close request) is handled between them, as between two clicks.
    if (scheduled_)
        return;
    scheduled_ = true;
    loop_.Later([self = self_] {
        if (*self != nullptr)
            (*self)->RunNext();
    });
}

void ActionGate::RunNext()
{
    scheduled_ = false;
    // Inside any box, whoever opened it, nothing that waits may start a stream: the action
    // under way, or the box's closing, schedules again.
    if (depth_ > 0 || nestedLoops_ > 0 || waiting_.empty() || stopped_)
        return;
    std::function<void()> next = std::move(waiting_.front());
    waiting_.pop_front();
    RunNow(next);
}

ActionGate::NestedLoop::NestedLoop(ActionGate& gate) : gate_(gate)
{
    if (gate_.nestedLoops_++ == 0)
        for (const auto& observer : gate_.loopOpening_)
            observer();
}

ActionGate::NestedLoop::~NestedLoop()
{
    // A box opened outside any action: what waited behind it goes once it has closed.
    if (--gate_.nestedLoops_ == 0 && gate_.depth_ == 0 && !gate_.waiting_.empty())
        gate_.ScheduleNext();
}

}  // namespace varnox
