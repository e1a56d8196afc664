// Cuts one protocol line into the commands it holds, each with its VFO and arguments.
#pragma once

#include <memory>
#include <string>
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

// A line split once, where it arrives, and run as it was split: the commands look into the
// line's own text, which stays where it is however the line is moved.
class ParsedLine {
public:
    explicit ParsedLine(std::string text);
    const std::vector<SplitCommand>& Commands() const { return commands_; }
    // Whether any command changes the receiver or the listening (a set); a line that does
    // not can be answered at once, whatever the window is doing.
    bool Acts() const { return acts_; }
    // The bytes it holds, text and commands: a line of a thousand glued one-letter commands
    // takes some eighty times its text.
    std::size_t Footprint() const;

private:
    std::unique_ptr<const std::string> text_;
    std::vector<SplitCommand> commands_;
    bool acts_ = false;
};

}  // namespace varnox
