// The queue of planned recordings: what is due at a UTC instant, what was missed, what
// overlaps (one receiver records one at a time), and when a schedule's entry is next on.
#pragma once

#include <chrono>
#include <optional>
#include <vector>

#include "stations/RecordingPlan.h"
#include "stations/ScheduleEntry.h"

namespace varnox {

struct QueueStep {
    // Over before anybody recorded them: the program was not running, or another recording
    // held the receiver all the while. Said once, then dropped from the queue.
    std::vector<RecordingPlan> missed;
    // To start now: begun and not over (late, where its start has passed a while); the one
    // that began first. Never while another records.
    std::optional<RecordingPlan> due;
    // When to look again: the next start after now, and the end of the one recording (or
    // the one due); nothing when the queue holds nothing more.
    std::optional<std::chrono::sys_seconds> wake;
};

// `recording`: the plan being recorded now, if any; it is neither missed nor due, and
// whatever overlaps it waits for its end.
QueueStep StepAt(const std::vector<RecordingPlan>& plans, std::chrono::sys_seconds now,
                 const std::optional<RecordingPlan>& recording);

// The first of the plans whose time overlaps the candidate's (one ending as the other
// begins does not).
std::optional<RecordingPlan> FirstOverlapping(const std::vector<RecordingPlan>& plans, const RecordingPlan& candidate);

struct Broadcast {
    std::chrono::sys_seconds start;
    std::chrono::sys_seconds end;
};

// The entry's broadcast on the air at `now`, or else the next one to begin: on a day the
// entry names (any day where its days are a form the program does not know) and within its
// dates, as OnAirAt reads them; one that crosses midnight ends the next day, a round-the-
// clock entry lasts a day. Nothing when none begins within a year and a week.
std::optional<Broadcast> NextBroadcast(const ScheduleEntry& entry, std::chrono::sys_seconds now);

}  // namespace varnox
