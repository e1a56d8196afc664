// On the air at a UTC instant: time of day across midnight, days of the week, season dates.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "stations/OnAir.h"
#include "stations/ScheduleParser.h"

namespace varnox {
namespace {

using namespace std::chrono;

// 5 January 2026 is a Monday.
sys_seconds At(year_month_day date, int hour, int minute)
{
    // sys_days gives midnight UTC of the date, so the sum is a plain UTC instant with no time zone
    // involved.
    return sys_days(date) + hours(hour) + minutes(minute);
}

// Each case parses one schedule line and asks for its state at one instant, so a failure can come
// from the parser as well as from OnAirAt.
TEST(OnAir, AtChosenInstants)
{
    struct Case {
        const char* line;
        sys_seconds when;
        OnAir want;
    };
    // The weekday names hold for these dates only; moving the cases to another year means choosing
    // new days.
    const auto mon = 2026y / January / 5;
    const auto tue = 2026y / January / 6;
    const auto thu = 2026y / January / 8;
    const auto fri = 2026y / January / 9;
    const auto sat = 2026y / January / 10;
    // The start minute belongs to the broadcast and the end minute does not: 1200-1300 is on at
    // 12:00 and 12:59, off at 13:00. Day digits count from Monday as 1, so 1245 includes Thursday
    // and leaves out Wednesday, 7 January. Season dates are day then month: 2910 to 2803 runs from
    // 29 October through the whole of 28 March, and wraps because its start is later in the year
    // than its stop. With one date absent, the other still bounds the season: 0104 alone rejects 1
    // March, 1503 alone rejects 16 March.
    const Case cases[] = {
        {"6075;0000-2400;;D;DW", At(mon, 0, 0), OnAir::Yes},
        {"6075;0000-2400;;D;DW", At(sat, 23, 59), OnAir::Yes},
        {"6075;1200-1300;;D;DW", At(mon, 11, 59), OnAir::No},
        {"6075;1200-1300;;D;DW", At(mon, 12, 0), OnAir::Yes},
        {"6075;1200-1300;;D;DW", At(mon, 12, 59), OnAir::Yes},
        {"6075;1200-1300;;D;DW", At(mon, 13, 0), OnAir::No},
        // Across midnight, on the day it begins.
        {"6075;2300-0100;Mo;D;DW", At(mon, 23, 30), OnAir::Yes},
        {"6075;2300-0100;Mo;D;DW", At(tue, 0, 30), OnAir::Yes},
        {"6075;2300-0100;Mo;D;DW", At(mon, 0, 30), OnAir::No},
        {"6075;2300-0100;Mo;D;DW", At(tue, 23, 30), OnAir::No},
        {"6075;2300-0100;Mo;D;DW", At(tue, 1, 0), OnAir::No},
        {"6075;2300-0100;Mo;D;DW", At(mon, 22, 59), OnAir::No},
        {"6075;1200-1300;Sa,Su;D;DW", At(sat, 12, 30), OnAir::Yes},
        {"6075;1200-1300;Sa,Su;D;DW", At(fri, 12, 30), OnAir::No},
        {"6075;1200-1300;1245;D;DW", At(thu, 12, 30), OnAir::Yes},
        {"6075;1200-1300;1245;D;DW", At(2026y / January / 7, 12, 30), OnAir::No},
        {"6075;1200-1300;MoWeFr;D;DW", At(fri, 12, 30), OnAir::Yes},
        {"6075;1200-1300;Mo-Fr;D;DW", At(sat, 12, 30), OnAir::No},
        // A day form the program does not know: maybe, where the time fits.
        {"6075;1200-1300;irr;D;DW", At(sat, 12, 30), OnAir::Maybe},
        {"6075;1200-1300;irr;D;DW", At(sat, 13, 30), OnAir::No},
        // Dates, round the year's end.
        {"6075;0000-2400;;D;DW;;;;;2910;2803", At(2026y / January / 15, 12, 0), OnAir::Yes},
        {"6075;0000-2400;;D;DW;;;;;2910;2803", At(2026y / October / 29, 0, 0), OnAir::Yes},
        {"6075;0000-2400;;D;DW;;;;;2910;2803", At(2026y / March / 28, 23, 59), OnAir::Yes},
        {"6075;0000-2400;;D;DW;;;;;2910;2803", At(2026y / March / 29, 0, 0), OnAir::No},
        {"6075;0000-2400;;D;DW;;;;;2910;2803", At(2026y / June / 15, 12, 0), OnAir::No},
        {"6075;0000-2400;;D;DW;;;;;0104;3009", At(2026y / March / 31, 12, 0), OnAir::No},
        {"6075;0000-2400;;D;DW;;;;;0104;3009", At(2026y / April / 1, 12, 0), OnAir::Yes},
        {"6075;0000-2400;;D;DW;;;;;0104;", At(2026y / April / 10, 12, 0), OnAir::Yes},
        {"6075;0000-2400;;D;DW;;;;;0104;", At(2026y / March / 1, 12, 0), OnAir::No},
        {"6075;0000-2400;;D;DW;;;;;;1503", At(2026y / March / 1, 12, 0), OnAir::Yes},
        {"6075;0000-2400;;D;DW;;;;;;1503", At(2026y / March / 16, 12, 0), OnAir::No},
        {"6075;0000-2400;;D;DW;;;;;;1503[tent]", At(2026y / March / 16, 12, 0), OnAir::No},
        // The last night of a season ends on the morning after its stop date.
        {"6075;2300-0100;;D;DW;;;;;;3103", At(2026y / April / 1, 0, 30), OnAir::Yes},
        {"6075;2300-0100;;D;DW;;;;;;3103", At(2026y / April / 1, 23, 30), OnAir::No},
        // 29 February in a leap year, and the day after it.
        {"6075;0000-2400;;D;DW;;;;;2902;2902", At(2028y / February / 29, 12, 0), OnAir::Yes},
        {"6075;0000-2400;;D;DW;;;;;2902;2902", At(2028y / March / 1, 12, 0), OnAir::No},
    };
    for (const Case& c : cases) {
        // The instant is printed as seconds since the Unix epoch, which together with the line
        // tells apart cases that share the same schedule text.
        SCOPED_TRACE(testing::Message() << c.line << " at " << c.when.time_since_epoch().count() << " s");
        const std::string text = c.line;
        const auto entry = ParseScheduleLine(text, 0, text.size());
        // Stops the test at a line that does not parse, since the next statement dereferences the
        // entry. A wrong answer there only records a failure and lets the remaining cases run.
        ASSERT_TRUE(entry.has_value());
        EXPECT_EQ(OnAirAt(*entry, ToUtcInstant(c.when)), c.want);
    }
}

}  // namespace
}  // namespace varnox
