/*
 * Reduces a UTC time to its minute and two calendar days, then matches schedule entries against
 * them. The time of day comes first, as it settles whether the broadcast began today or yesterday.
 * Dates and weekdays are then tested against that day alone.
 */
#include "stations/OnAir.h"

#include "stations/ScheduleEntry.h"

namespace varnox {

namespace {

constexpr int LeapYearDays = 366;
constexpr int HalfYear = 183;

UtcInstant::Day DayOf(std::chrono::sys_days day)
{
    using namespace std::chrono;
    const year_month_day date(day);
    const weekday wd(day);
    UtcInstant::Day result;
    result.weekday = static_cast<int>(wd.iso_encoding()) - 1;
    result.dayOfYear = DayOfLeapYear(static_cast<int>(unsigned(date.month())), static_cast<int>(unsigned(date.day())));
    return result;
}

// Days from a to b going forward round the year.
int DaysAfter(int a, int b) { return ((b - a) % LeapYearDays + LeapYearDays) % LeapYearDays; }

bool WithinDates(const ScheduleEntry& entry, int day)
{
    // Distances from the start let a span cross the new year: from day 301 to day 90 is 155 days,
    // and day 10 lies 75 days in, so it fits. The stop day counts too.
    if (entry.startDay != 0 && entry.stopDay != 0)
        return DaysAfter(entry.startDay, day) <= DaysAfter(entry.startDay, entry.stopDay);
    if (entry.startDay != 0)
        return DaysAfter(entry.startDay, day) < HalfYear;
    if (entry.stopDay != 0)
        return DaysAfter(day, entry.stopDay) < HalfYear;
    return true;
}

}  // namespace

UtcInstant ToUtcInstant(std::chrono::sys_seconds time)
{
    using namespace std::chrono;
    const sys_days today = floor<days>(time);
    UtcInstant instant;
    instant.minute = static_cast<int>(duration_cast<minutes>(time - today).count());
    instant.today = DayOf(today);
    // Stepping back in the calendar gives day 366 on 1 January, and passes over day 60 on 1 March
    // of a common year.
    instant.yesterday = DayOf(today - days(1));
    return instant;
}

OnAir OnAirAt(const ScheduleEntry& entry, const UtcInstant& when)
{
    const int start = entry.startMinute;
    const int stop = entry.stopMinute;
    const UtcInstant::Day* day = nullptr;
    if (start < stop) {
        if (when.minute >= start && when.minute < stop)
            day = &when.today;
    } else if (start > stop) {
        if (when.minute >= start)
            day = &when.today;
        else if (when.minute < stop)
            day = &when.yesterday;
    } else {
        day = &when.today;  // "0000-0000" and the like: round the clock
    }
    if (day == nullptr || !WithinDates(entry, day->dayOfYear))
        return OnAir::No;
    if (!entry.days.known)
        return OnAir::Maybe;
    // Weekday 0 is Monday, the mask's lowest bit.
    return (entry.days.mask >> day->weekday) & 1 ? OnAir::Yes : OnAir::No;
}

}  // namespace varnox
