// Whether a schedule entry is on the air at a UTC instant: time of day, day of the week, dates.
#pragma once

#include <chrono>

#include "stations/ScheduleEntry.h"

namespace varnox {

enum class OnAir { No, Yes, Maybe };

// What matching needs to know of an instant, worked out once per lookup.
struct UtcInstant {
    struct Day {
        int weekday = 0;    // 0 = Monday
        int dayOfYear = 1;  // of a leap year, as ParseDayMonth counts
    };
    int minute = 0;  // of the UTC day
    Day today;
    Day yesterday;   // the day a broadcast that crossed midnight began on
};

UtcInstant ToUtcInstant(std::chrono::sys_seconds time);

// Days and dates are those of the day the broadcast begins: an entry "2300-0100" on "Mo"
// is on the air at 0030 on Tuesday. With a start date alone the entry runs for half a year
// from it, with a stop date alone for half a year up to it (a season; the files give no
// year). A day form the program does not know gives Maybe where the time and dates fit.
OnAir OnAirAt(const ScheduleEntry& entry, const UtcInstant& when);

}  // namespace varnox
