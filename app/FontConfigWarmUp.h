// Reads the font configuration on a thread of its own while the display connection and the
// toolkit come up, so the window's first font does not wait for it.
#pragma once

#include <thread>

namespace varnox {

// Reading the system's font configuration and caches takes some 10 ms of one core, and the
// window's first font needs it; the toolkit would read it then, on the event thread. Made
// before the application object, it reads it on a second core meanwhile. Wait() before the
// first font is made (the library is thread-safe; waiting only avoids reading it twice).
class FontConfigWarmUp {
public:
    FontConfigWarmUp();
    void Wait();

private:
    std::jthread reader_;
};

}  // namespace varnox
