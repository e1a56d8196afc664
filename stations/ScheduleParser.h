// Reads schedule text in EiBi's CSV layout line by line, skipping and counting what it cannot read.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "stations/ScheduleEntry.h"

namespace varnox {

// The header EiBi's files begin with; written at the top of the memory file too.
inline constexpr std::string_view ScheduleHeader =
    "kHz:75;Time(UTC):93;Days:59;ITU:49;Station:201;Lng:49;Target:62;Remarks:135;P:35;Start:60;Stop:60;";

// Lines that were neither blank, nor a header, nor an entry.
struct UnreadLines {
    std::size_t count = 0;
    std::size_t firstLine = 0;  // 1-based; 0 when every line was read
    // "3 lines not read, first at line 17"; empty when there are none.
    std::string Text() const;
};

struct Schedule {
    std::string text;  // decoded, UTF-8; the entries' fields point into it
    std::vector<ScheduleEntry> entries;
    UnreadLines unread;
    std::string_view Field(TextSpan span) const { return std::string_view(text).substr(span.offset, span.size); }
};

// One line, text[begin, end) without its line break, fields as pieces of text. Nothing for
// a line that is not an entry (the header among them).
std::optional<ScheduleEntry> ParseScheduleLine(std::string_view text, std::size_t begin, std::size_t end);

// Whole text, already UTF-8, in file order; lines end in LF, CR LF or a lone CR.
Schedule ParseSchedule(std::string text);

bool IsScheduleHeader(std::string_view line);

}  // namespace varnox
