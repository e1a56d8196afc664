// One action of the window at a time: what a nested event loop delivers waits its turn.
#pragma once

#include <QObject>

#include <deque>
#include <functional>

namespace varnox {

// Every action (a click, a scroll-bar change, a remote command) enters through Run or
// Post. While an action has an error box or the file dialog open, the event loop of that
// box still delivers timers, sockets and queued events; an action they start must not
// build a stream while the running one holds the adapter, so it waits and runs whole
// once the running action and its boxes have ended. Changes that an action makes
// synchronously (the range setters that re-tune, the preselector step) belong to it and
// run at once.
class ActionGate final : public QObject {
    Q_OBJECT

public:
    explicit ActionGate(QObject* parent = nullptr) : QObject(parent) {}

    // Now, unless a nested loop is open (whoever opened it) or others wait; then in order,
    // once no action runs and no nested loop is open.
    void Run(std::function<void()> action);
    // Always as an event of its own, behind everything already waiting, once no action runs
    // and no nested loop is open.
    void Post(std::function<void()> action);

    bool Running() const { return depth_ > 0; }
    // The window is gone: whatever waits is dropped, and nothing runs any more.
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

signals:
    // A modal loop is about to open: whatever holds a press (a scroll bar's repeat) lets go.
    void nestedLoopOpening();
    // An action has ended, with its boxes: the moment to carry out a close that waited,
    // even if more actions wait their turn.
    void actionEnded();

private:
    void RunNow(const std::function<void()>& action);
    void ScheduleNext();

    int depth_ = 0;
    int nestedLoops_ = 0;
    bool scheduled_ = false;
    bool stopped_ = false;
    std::deque<std::function<void()>> waiting_;
};

}  // namespace varnox
