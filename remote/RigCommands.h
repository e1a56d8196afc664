// hamlib's rigctl command names, how many arguments each takes, and which of them tune.
#pragma once

#include <string_view>

namespace varnox {

// A line may hold several commands, so the server must know where one ends even for a
// command it does not carry out: every entry states hamlib's own argument count. Those
// this receiver does not offer are answered "not implemented" with their arguments taken.
struct RigCommandSpec {
    char shortName;        // 0: long spelling only
    const char* longName;  // without the backslash
    int arguments;         // words after the command (and after its VFO, when one is named)
    bool namesVfo;         // a client in VFO mode puts a VFO name before the arguments
    // Changes the receiver, the listening or what the rig holds for every client (VFO B, the
    // split): waits its turn behind an action under way, so sets run in the order they came.
    bool acts;
};

const RigCommandSpec* FindShortCommand(char name);
const RigCommandSpec* FindLongCommand(std::string_view name);

// hamlib's VFO names, as a client in VFO mode sends them.
bool IsVfoName(std::string_view word);

}  // namespace varnox
