// Cuts one protocol line into the commands it holds, each with its VFO and arguments.
#pragma once

#include <string_view>
#include <vector>

#include "remote/RigCommands.h"

namespace varnox {

// Commands are separated by blanks. One-letter commands may also follow one another
// without a separator ("fmv"), the last of such a word may take arguments ("fF 7050000"),
// and a '+', ';', '|' or ',' before a command asks for its extended response ("+f+m").
// A backslash name runs to the end of its word. A command takes its VFO (when it names
// one and the next word is a VFO name), then as many words as hamlib's command has
// arguments, or what is left of the line. A glued word that is not wholly made of known
// commands is one item that is no command.
struct SplitCommand {
    char prefix = 0;                      // the extended-response character, 0 for plain
    std::string_view name;                // "f", "\\get_freq", or the text that is no command
    const RigCommandSpec* spec = nullptr; // null: a name hamlib does not have, or no command
    bool isCommand = true;                // false: neither one letter nor a backslash name
    std::string_view vfo;                 // empty when none was named
    std::vector<std::string_view> arguments;
};

std::vector<SplitCommand> SplitCommands(std::string_view line);

// Whether any command of the line reaches the adapter; a line that does not can be
// answered at once, whatever the window is doing.
bool LineTunes(std::string_view line);

}  // namespace varnox
