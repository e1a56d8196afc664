// Cuts a byte stream into command lines, holding at most one line's limit of bytes.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace varnox {

struct SplitLine {
    enum class Kind {
        Line,     // a complete line of text, without its "\n" or "\r\n"
        TooLong,  // the line passed the limit; the rest up to its newline is skipped unread
        NotText,  // the line held a byte other than printable ASCII or tab
    };
    Kind kind = Kind::Line;
    std::string text;  // Line only
};

class LineSplitter {
public:
    static constexpr std::size_t DefaultLimit = 1024;

    explicit LineSplitter(std::size_t limit = DefaultLimit) : limit_(limit) {}

    // Takes bytes from the front of `input` until one line is decided or `input` is used up.
    // TooLong comes as soon as the limit is passed, not at the line's end.
    std::optional<SplitLine> Next(std::string_view& input);

    // Bytes of an unfinished line held so far (never more than the limit).
    std::size_t Held() const { return line_.size(); }

private:
    std::optional<SplitLine> EndOfLine();
    bool Append(char c);
    SplitLine StartSkipping();

    std::size_t limit_;
    std::string line_;
    bool notText_ = false;
    bool skipping_ = false;   // after TooLong, until the newline
    bool carriage_ = false;   // a "\r" seen, not yet known to end the line
};

}  // namespace varnox
