// Receivers 2 to 4 as the listening engine hears them: attached and turned on while the session has them in the passband.
#pragma once

#include <functional>
#include <vector>

#include "session/Session.h"

namespace varnox {

class ListenEngine;

// The session tells a receiver's targets nothing when it is removed, and a rig client may
// bring one in (a frequency set on its port): this follows the session's side receivers
// and keeps the engine's in step, each attached while the session has it and heard while
// its dial is inside the passband. `changed` is told after a receiver came or went.
class SideListening final : private SessionListener {
public:
    SideListening(Session& session, ListenEngine& engine, std::function<void()> changed = {});
    ~SideListening() override;  // detaches them all
    SideListening(const SideListening&) = delete;
    SideListening& operator=(const SideListening&) = delete;

    // The side receivers the session has now.
    std::vector<int> Numbers() const { return session_.Side().Numbers(); }

private:
    void SideReceiverChanged(int number) override;
    void Follow(int number);

    Session& session_;
    ListenEngine& engine_;
    std::function<void()> changed_;
    std::vector<int> attached_;
};

}  // namespace varnox
