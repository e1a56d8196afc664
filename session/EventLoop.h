// The event loop the front ends run on, as the session sees it: a task for later.
#pragma once

#include <functional>

namespace varnox {

class EventLoop {
public:
    virtual ~EventLoop() = default;
    // Runs `task` on the event loop's thread once the events queued before it are handled,
    // never inside this call. A loop that goes away first drops it.
    virtual void Later(std::function<void()> task) = 0;
};

}  // namespace varnox
