// The server's commands posted to a window's action gate, as the program wires them.
#pragma once

#include <functional>
#include <utility>

#include "server/RigServer.h"
#include "session/ActionGate.h"

namespace varnox::test {

inline PostCommand PostTo(ActionGate& gate)
{
    return [&gate](std::function<void()> command) { gate.Post(std::move(command)); };
}

}  // namespace varnox::test
