// A wake-up at an instant of the UTC clock, for what happens at a time the user set.
#pragma once

#include <QObject>

#include <chrono>
#include <functional>

#include "window/UtcClock.h"

class QTimer;

namespace varnox {

// One wake-up at a time: a new one replaces the one before. The tests stand in their own,
// whose clock they move and whose wake-ups they ring.
class UtcAlarm {
public:
    virtual ~UtcAlarm() = default;
    virtual std::chrono::sys_seconds Now() const = 0;
    // `ring` is called once, on the event thread, at `when` or as soon after as the
    // computer can (at once where it has passed).
    virtual void WakeAt(std::chrono::sys_seconds when, std::function<void()> ring) = 0;
    virtual void Cancel() = 0;
};

// A single-shot QTimer on the given clock. The timer counts the monotonic clock, which
// stands still while the computer sleeps and does not follow the clock being set, so it
// never waits more than a minute at once: it looks at the UTC clock again then and waits
// on for what is left. Between wake-ups nothing runs.
class QtUtcAlarm final : public QObject, public UtcAlarm {
    Q_OBJECT

public:
    explicit QtUtcAlarm(UtcClock clock, QObject* parent = nullptr);

    std::chrono::sys_seconds Now() const override { return clock_(); }
    void WakeAt(std::chrono::sys_seconds when, std::function<void()> ring) override;
    void Cancel() override;

private:
    void Wait();

    UtcClock clock_;
    QTimer* timer_;
    std::chrono::sys_seconds when_{};
    std::function<void()> ring_;
};

}  // namespace varnox
