#include "window/UtcAlarm.h"

#include <QTimer>

#include <algorithm>

namespace varnox {

namespace {

// The longest wait before the UTC clock is read again: a computer that slept through a
// start, or a clock set forward, is noticed within this.
constexpr std::chrono::milliseconds LongestWait = std::chrono::minutes(1);

}  // namespace

QtUtcAlarm::QtUtcAlarm(UtcClock clock, QObject* parent) : QObject(parent), clock_(std::move(clock)), timer_(new QTimer(this))
{
    timer_->setSingleShot(true);
    // A start to the second: a coarse timer may be 5 % late, three minutes in an hour.
    timer_->setTimerType(Qt::PreciseTimer);
    connect(timer_, &QTimer::timeout, this, &QtUtcAlarm::Wait);
}

void QtUtcAlarm::WakeAt(std::chrono::sys_seconds when, std::function<void()> ring)
{
    when_ = when;
    ring_ = std::move(ring);
    Wait();
}

void QtUtcAlarm::Cancel()
{
    timer_->stop();
    ring_ = nullptr;
}

void QtUtcAlarm::Wait()
{
    if (!ring_)
        return;
    // The clock has seconds only: its second `when_` begins up to a second after now.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(when_ - clock_());
    if (left <= std::chrono::milliseconds(0)) {
        // Taken first: the ring may set the next wake-up.
        const std::function<void()> ring = std::move(ring_);
        ring_ = nullptr;
        ring();
        return;
    }
    timer_->start(std::min(left, LongestWait));
}

}  // namespace varnox
