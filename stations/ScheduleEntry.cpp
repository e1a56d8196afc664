/*
 * Turns the time, day and date fields of a schedule line into numbers that can be compared. Times
 * and dates share the digit helpers and yield nothing when malformed, while an unfamiliar day form
 * still yields a set, marked as not known. Dates are counted in a year with a 29 February, since
 * the field carries no year.
 */
#include "stations/ScheduleEntry.h"

#include <array>

namespace varnox {

namespace {

constexpr std::array<int, 12> DaysInMonth = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
constexpr std::array<std::string_view, 7> DayNames = {"Mo", "Tu", "We", "Th", "Fr", "Sa", "Su"};

bool AllDigits(std::string_view text)
{
    for (const char c : text)
        if (c < '0' || c > '9')
            return false;
    // Empty text is refused here, as the loop alone would let it pass.
    return !text.empty();
}

int Number(std::string_view digits)
{
    int value = 0;
    for (const char c : digits)
        value = value * 10 + (c - '0');
    return value;
}

std::optional<int> MinuteOfDay(std::string_view hhmm)
{
    if (hhmm.size() != 4 || !AllDigits(hhmm))
        return std::nullopt;
    const int hours = Number(hhmm.substr(0, 2));
    const int minutes = Number(hhmm.substr(2, 2));
    // 2400 passes and gives 1440, the end of the day; 2401 does not.
    if (hours > 24 || minutes > 59 || (hours == 24 && minutes != 0))
        return std::nullopt;
    return hours * 60 + minutes;
}

std::optional<int> DayIndex(std::string_view text)
{
    for (std::size_t i = 0; i < DayNames.size(); ++i)
        if (text == DayNames[i])
            return static_cast<int>(i);
    return std::nullopt;
}

}  // namespace

std::optional<std::pair<int, int>> ParseTimeRange(std::string_view text)
{
    if (text.size() != 9 || text[4] != '-')
        return std::nullopt;
    const auto start = MinuteOfDay(text.substr(0, 4));
    const auto stop = MinuteOfDay(text.substr(5, 4));
    if (!start || !stop)
        return std::nullopt;
    return std::pair{*start, *stop};
}

DaySet ParseDays(std::string_view text)
{
    if (text.empty())
        return {};
    const DaySet maybe{EveryDay, false};
    if (AllDigits(text)) {
        DaySet set{0, true};
        for (const char c : text) {
            if (c < '1' || c > '7')
                return maybe;
            // "1245" sets bits 0, 1, 3 and 4, a mask of 27; a repeated digit changes nothing.
            set.mask |= static_cast<std::uint8_t>(1u << (c - '1'));
        }
        return set;
    }
    DaySet set{0, true};
    std::size_t i = 0;
    while (i < text.size()) {
        // A comma may follow a day but not open the text: ",Mo" falls through to the name lookup
        // and ends as maybe.
        if (text[i] == ',' && i > 0) {
            ++i;
            continue;
        }
        const auto first = i + 2 <= text.size() ? DayIndex(text.substr(i, 2)) : std::nullopt;
        if (!first)
            return maybe;
        i += 2;
        int last = *first;
        if (i < text.size() && text[i] == '-') {
            const auto end = i + 3 <= text.size() ? DayIndex(text.substr(i + 1, 2)) : std::nullopt;
            if (!end)
                return maybe;
            last = *end;
            i += 3;
        }
        // A range may run round the week's end, as "Fr-Mo" does.
        for (int d = *first;; d = (d + 1) % 7) {
            set.mask |= static_cast<std::uint8_t>(1u << d);
            // Tested after the bit is set, so the last day is included: "Fr-Mo" sets 4, 5, 6 and
            // 0, and "Mo-Mo" just Monday.
            if (d == last)
                break;
        }
    }
    return set;
}

std::optional<int> ParseDayMonth(std::string_view text)
{
    if (text.size() != 4 || !AllDigits(text))
        return std::nullopt;
    const int day = Number(text.substr(0, 2));
    const int month = Number(text.substr(2, 2));
    // The month is checked before it indexes the table.
    if (month < 1 || month > 12 || day < 1 || day > DaysInMonth[month - 1])
        return std::nullopt;
    return DayOfLeapYear(month, day);
}

int DayOfLeapYear(int month, int day)
{
    // 1 March is 1 + 31 + 29 = 61.
    int dayOfYear = day;
    for (int m = 0; m < month - 1; ++m)
        dayOfYear += DaysInMonth[m];
    return dayOfYear;
}

}  // namespace varnox
