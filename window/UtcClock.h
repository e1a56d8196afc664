// The UTC clock the windows read: the list's "on the air now", the recordings' times. Tests set
// the instant.
#pragma once

#include <chrono>
#include <functional>

namespace varnox {

using UtcClock = std::function<std::chrono::sys_seconds()>;
UtcClock SystemUtcClock();

}  // namespace varnox
