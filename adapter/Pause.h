// Blocking pause of the calling thread; the program sleeps, tests record.
#pragma once

namespace varnox {

class Pause {
public:
    virtual ~Pause() = default;
    virtual void Sleep(unsigned milliseconds) = 0;
};

// Sleeps the calling thread for real.
class ThreadPause final : public Pause {
public:
    void Sleep(unsigned milliseconds) override;
};

}  // namespace varnox
