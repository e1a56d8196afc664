/*
 * Splits a line in steps: it is cut at blanks, each word is cut into the commands glued inside it,
 * and the last command of a word takes its VFO and arguments from the words behind it. The command
 * table says how many words that is, so reading resumes at the next command. Names and arguments
 * are views into the line, so its text must outlive them; ParsedLine keeps both together.
 */
#include "remote/CommandSplit.h"

namespace varnox {

namespace {

bool IsPrefix(char c) { return c == '+' || c == ';' || c == '|' || c == ','; }

std::vector<std::string_view> Words(std::string_view line)
{
    std::vector<std::string_view> words;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t'))
            ++i;
        const std::size_t start = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t')
            ++i;
        if (i > start)
            words.push_back(line.substr(start, i - start));
    }
    return words;
}

// The items of one word, or nothing when the word is not wholly made of commands.
bool SplitWord(std::string_view word, std::vector<SplitCommand>& items)
{
    // Collected apart from items, so a word that fails halfway leaves nothing behind: "fm?" gives
    // up at the "?" and its f and m are dropped too.
    std::vector<SplitCommand> found;
    std::size_t at = 0;
    while (at < word.size()) {
        SplitCommand item;
        if (IsPrefix(word[at]))
            item.prefix = word[at++];
        if (at == word.size())
            return false;  // a prefix with no command after it
        if (word[at] == '\\') {
            item.name = word.substr(at);
            item.spec = FindLongCommand(item.name.substr(1));
            item.isCommand = item.name.size() > 1;
            at = word.size();
        } else {
            item.name = word.substr(at, 1);
            item.spec = FindShortCommand(word[at]);
            ++at;
            const bool alone = word.size() == 1 || (word.size() == 2 && item.prefix != 0);
            if (item.spec == nullptr && !alone)
                return false;
            // Arguments come in the following words: only the last command of a word takes any.
            if (item.spec != nullptr && item.spec->arguments > 0 && at < word.size())
                return false;
        }
        found.push_back(item);
    }
    items.insert(items.end(), found.begin(), found.end());
    return true;
}

}  // namespace

std::vector<SplitCommand> SplitCommands(std::string_view line)
{
    const std::vector<std::string_view> words = Words(line);
    std::vector<SplitCommand> items;
    std::size_t next = 0;
    while (next < words.size()) {
        const std::string_view word = words[next++];
        const std::size_t before = items.size();
        if (!SplitWord(word, items)) {
            SplitCommand bad;
            bad.name = word;
            bad.isCommand = false;
            items.push_back(bad);
            continue;
        }
        if (items.size() == before)
            continue;
        SplitCommand& last = items.back();
        if (last.spec == nullptr)
            continue;  // unknown: no telling what its arguments are, the next word is a command
        // The VFO has to be taken before the arguments: "F VFOA 7050000" gives vfo VFOA and one
        // argument, while "F 7050000" leaves vfo empty.
        if (last.spec->namesVfo && next < words.size() && IsVfoName(words[next]))
            last.vfo = words[next++];
        // A line that ends early leaves fewer arguments than the spec asks for, so their number
        // has to be checked before they are used.
        for (int i = 0; i < last.spec->arguments && next < words.size(); ++i)
            last.arguments.push_back(words[next++]);
    }
    return items;
}

// text_ is declared before commands_, so it exists when they are split from it. It sits on the
// heap because moving a short std::string can move its characters, which would leave the views
// dangling.
ParsedLine::ParsedLine(std::string text)
    : text_(std::make_unique<const std::string>(std::move(text))), commands_(SplitCommands(*text_))
{
    for (const SplitCommand& item : commands_)
        acts_ = acts_ || (item.spec != nullptr && item.spec->acts);
}

std::size_t ParsedLine::Footprint() const
{
    std::size_t bytes = sizeof(*this) + text_->capacity() + commands_.capacity() * sizeof(SplitCommand);
    for (const SplitCommand& item : commands_)
        bytes += item.arguments.capacity() * sizeof(std::string_view);
    return bytes;
}

}  // namespace varnox
