// One line of a station schedule in EiBi's layout, and the forms of its time, day and date fields.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace varnox {

// A field as a piece of the decoded text it came from: twelve thousand entries share one
// string instead of owning a hundred thousand small ones.
struct TextSpan {
    std::uint32_t offset = 0;
    std::uint32_t size = 0;
};

// Bit 0 is Monday, bit 6 Sunday.
inline constexpr std::uint8_t EveryDay = 0x7F;

struct DaySet {
    std::uint8_t mask = EveryDay;
    bool known = true;  // false: a form such as "irr", "alt" or "Ram"; shown, on air maybe
};

struct ScheduleEntry {
    double kHz = 0;
    std::uint16_t startMinute = 0;   // UTC minute of the day, 0...1440
    std::uint16_t stopMinute = 1440;
    DaySet days;
    std::uint16_t startDay = 0;      // day of a leap year, 1...366; 0 = no date
    std::uint16_t stopDay = 0;
    std::uint32_t source = 0;        // which file, for whoever holds several: a folder may hold 70,000
    std::uint32_t line = 0;          // 1-based line number in its file
    TextSpan time, dayText, itu, station, language, target, remarks, persistence, start, stop;
};

// "HHMM-HHMM", 00...24 hours and 00...59 minutes, at most 2400; a stop before the start
// crosses midnight. Minutes of the day, or nothing.
std::optional<std::pair<int, int>> ParseTimeRange(std::string_view text);

// Empty: daily. "Mo-Fr", "Sa,Su", "MoWeFr", "Fr-Mo" (round the week end), digits "1245"
// with 1 = Monday. Any other text is kept as it stands and taken as "maybe".
DaySet ParseDays(std::string_view text);

// "ddmm" as a day of a leap year (29 February is day 60 whatever the year); nothing when
// it is not a date.
std::optional<int> ParseDayMonth(std::string_view text);

// The same count for a valid month (1...12) and day.
int DayOfLeapYear(int month, int day);

}  // namespace varnox
