// A UTC alarm whose clock the test sets and whose wake-up the test rings, so a recording an
// hour away starts and stops without waiting for it.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <stdexcept>

#include "window/UtcAlarm.h"

namespace varnox::test {

class TestAlarm final : public UtcAlarm {
public:
    explicit TestAlarm(std::chrono::sys_seconds start) : now(start) {}

    std::chrono::sys_seconds Now() const override { return now; }
    void WakeAt(std::chrono::sys_seconds when, std::function<void()> ring) override
    {
        wake = when;
        ring_ = std::move(ring);
    }
    void Cancel() override
    {
        wake.reset();
        ring_ = nullptr;
    }
    // The clock moved on to the wake-up, and the wake-up rung.
    void Ring()
    {
        if (!wake)
            throw std::logic_error("no wake-up set");
        now = *wake;
        const auto ring = std::move(ring_);
        Cancel();
        ring();
    }

    std::chrono::sys_seconds now;
    std::optional<std::chrono::sys_seconds> wake;

private:
    std::function<void()> ring_;
};

}  // namespace varnox::test
