/*
 * Splits schedule text into lines and each line at its semicolons, and builds entries whose text
 * fields are offsets into the one decoded string. A line becomes an entry only if its frequency,
 * time range and any dates can be read; an unfamiliar day form does not reject it. The whole-text
 * parser passes over blank lines and headers, and counts the other lines that give no entry,
 * remembering the first.
 */
#include "stations/ScheduleParser.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>

#include "stations/TextLines.h"

namespace varnox {

namespace {

// Frequency, time, days, ITU code, station, language, target, remarks, persistence, start, stop.
constexpr std::size_t FieldCount = 11;
// Up to the station's name an entry says something; the rest may be cut off.
constexpr std::size_t FewestFields = 5;

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Offsets count from the start of the whole text, not of the line, so a span must be viewed
// against that same text. A blank field gives size 0.
TextSpan Trimmed(std::string_view text, std::size_t begin, std::size_t end)
{
    while (begin < end && IsBlank(text[begin]))
        ++begin;
    while (end > begin && IsBlank(text[end - 1]))
        --end;
    return {static_cast<std::uint32_t>(begin), static_cast<std::uint32_t>(end - begin)};
}

std::string_view View(std::string_view text, TextSpan span) { return text.substr(span.offset, span.size); }

std::optional<double> ParseKhz(std::string_view text)
{
    double value = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value, std::chars_format::fixed);
    // The number must fill the field, so "6070x" and "6e3" are refused. The finite test is needed
    // because from_chars also accepts "inf" and "nan".
    if (error != std::errc() || stop != end || !std::isfinite(value) || value <= 0)
        return std::nullopt;
    return value;
}

// A stop date may carry a note in brackets after it ("3103[irr]", "3103 (tent)"), or be the
// note alone.
bool SplitStop(std::string_view stop, std::optional<int>& day)
{
    // "3103 (tent)" splits at the bracket into the date "3103", day 91, once the blank is dropped.
    // Without a bracket the whole field is the date.
    std::size_t note = stop.find_first_of("([");
    std::string_view date = stop.substr(0, note);
    while (!date.empty() && IsBlank(date.back()))
        date.remove_suffix(1);
    if (note != std::string_view::npos) {
        const char close = stop[note] == '(' ? ')' : ']';
        if (stop.back() != close)
            return false;
    }
    // A note alone succeeds and leaves the day unset, which the caller stores as 0, no date.
    if (date.empty())
        return true;
    day = ParseDayMonth(date);
    return day.has_value();
}

}  // namespace

std::string UnreadLines::Text() const
{
    if (count == 0)
        return {};
    if (count == 1)
        return "1 line not read, at line " + std::to_string(firstLine);
    return std::to_string(count) + " lines not read, first at line " + std::to_string(firstLine);
}

bool IsScheduleHeader(std::string_view line) { return line.substr(0, 4) == "kHz:"; }

std::optional<ScheduleEntry> ParseScheduleLine(std::string_view text, std::size_t begin, std::size_t end)
{
    if (IsScheduleHeader(text.substr(begin, end - begin)))
        return std::nullopt;
    std::array<TextSpan, FieldCount> fields{};
    std::size_t count = 0;
    std::size_t fieldBegin = begin;
    // Runs one step past the last character so that the final field is closed without a semicolon.
    // The bound is tested before the character is read, as end may be the end of the text.
    for (std::size_t i = begin; i <= end; ++i) {
        if (i < end && text[i] != ';')
            continue;
        // Past the stop date only the line's closing ';' and empty fields are allowed.
        if (count < FieldCount)
            fields[count] = Trimmed(text, fieldBegin, i);
        else if (Trimmed(text, fieldBegin, i).size != 0)
            return std::nullopt;
        ++count;
        fieldBegin = i + 1;
    }
    // Fields cut off after the station keep their zero size, and so read as empty text and no
    // date.
    if (count < FewestFields)
        return std::nullopt;

    ScheduleEntry entry;
    const auto kHz = ParseKhz(View(text, fields[0]));
    const auto times = ParseTimeRange(View(text, fields[1]));
    if (!kHz || !times)
        return std::nullopt;
    entry.kHz = *kHz;
    entry.startMinute = static_cast<std::uint16_t>(times->first);
    entry.stopMinute = static_cast<std::uint16_t>(times->second);
    entry.time = fields[1];
    entry.dayText = fields[2];
    entry.days = ParseDays(View(text, fields[2]));
    entry.itu = fields[3];
    entry.station = fields[4];
    entry.language = fields[5];
    entry.target = fields[6];
    entry.remarks = fields[7];
    entry.persistence = fields[8];
    entry.start = fields[9];
    entry.stop = fields[10];
    // An empty start date is allowed, but one that cannot be read rejects the whole line rather
    // than leaving the entry without its limit.
    if (entry.start.size != 0) {
        const auto day = ParseDayMonth(View(text, entry.start));
        if (!day)
            return std::nullopt;
        entry.startDay = static_cast<std::uint16_t>(*day);
    }
    if (entry.stop.size != 0) {
        std::optional<int> day;
        if (!SplitStop(View(text, entry.stop), day))
            return std::nullopt;
        entry.stopDay = static_cast<std::uint16_t>(day.value_or(0));
    }
    return entry;
}

Schedule ParseSchedule(std::string text)
{
    Schedule schedule;
    // The text moves to its final owner before any view of it is taken. Entries hold offsets, not
    // pointers, so they stay valid when the schedule itself is moved.
    schedule.text = std::move(text);
    const std::string_view all = schedule.text;
    // One entry a line at most: one allocation, and no room to spare afterwards.
    schedule.entries.reserve(CountLines(all));
    std::size_t begin = 0;
    std::uint32_t line = 0;
    while (begin < all.size()) {
        // Counted before blank lines and headers are passed over, so the number is the line's
        // place in the file.
        ++line;
        const TextLine at = LineAt(all, begin);
        const std::size_t end = at.end;
        const std::size_t next = at.next;
        const TextSpan whole = Trimmed(all, begin, end);
        if (whole.size != 0 && !IsScheduleHeader(View(all, whole))) {
            if (auto entry = ParseScheduleLine(all, begin, end)) {
                entry->line = line;
                schedule.entries.push_back(*entry);
            } else {
                // The count is compared before it grows, so just the first unread line sets
                // firstLine.
                if (schedule.unread.count++ == 0)
                    schedule.unread.firstLine = line;
            }
        }
        begin = next;
    }
    return schedule;
}

}  // namespace varnox
