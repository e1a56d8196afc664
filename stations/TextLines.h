// Splits text into lines at LF, CR LF or a lone CR (old Mac files), each with its own end.
#pragma once

#include <cstddef>
#include <string_view>
#include <utility>

namespace varnox {

struct TextLine {
    std::size_t begin = 0;  // of the line's text
    std::size_t end = 0;    // one past its text, where its line end begins
    std::size_t next = 0;   // one past its line end: where the next line begins
};

// The line that begins at `begin` (< text.size()).
inline TextLine LineAt(std::string_view text, std::size_t begin)
{
    TextLine line{begin, begin, begin};
    const std::size_t stop = text.find_first_of("\r\n", begin);
    if (stop == std::string_view::npos) {
        line.end = line.next = text.size();
        return line;
    }
    line.end = stop;
    line.next = stop + 1;
    if (text[stop] == '\r' && stop + 1 < text.size() && text[stop + 1] == '\n')
        line.next = stop + 2;
    return line;
}

// How many lines LineAt finds in the text.
inline std::size_t CountLines(std::string_view text)
{
    std::size_t count = 0;
    for (std::size_t begin = 0; begin < text.size(); begin = LineAt(text, begin).next)
        ++count;
    return count;
}

// Calls each(number, text, end) for every line as LineAt finds it: its number from 1, its
// text and its line end ("\n", "\r\n", "\r" or none), both views into `text`. The files
// written back line by line keep each line's bytes and end as they were.
template <typename Each>
void ForEachLine(std::string_view text, Each&& each)
{
    std::size_t number = 0;
    for (std::size_t begin = 0; begin < text.size();) {
        const TextLine at = LineAt(text, begin);
        std::forward<Each>(each)(++number, text.substr(at.begin, at.end - at.begin), text.substr(at.end, at.next - at.end));
        begin = at.next;
    }
}

}  // namespace varnox
