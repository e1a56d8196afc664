#include "stations/RecordingQueue.h"

#include <algorithm>

#include "stations/OnAir.h"

namespace varnox {

namespace {

using namespace std::chrono;

bool Overlap(const RecordingPlan& a, const RecordingPlan& b) { return a.start < b.end && b.start < a.end; }

void Earliest(std::optional<sys_seconds>& wake, sys_seconds when)
{
    if (!wake || when < *wake)
        wake = when;
}

}  // namespace

QueueStep StepAt(const std::vector<RecordingPlan>& plans, sys_seconds now, const std::optional<RecordingPlan>& recording)
{
    QueueStep step;
    if (recording)
        Earliest(step.wake, recording->end);
    bool recordingSeen = false;
    for (const RecordingPlan& plan : plans) {
        // The one recording is in the queue until it ends; a copy of it is another plan.
        if (recording && !recordingSeen && plan == *recording) {
            recordingSeen = true;
            continue;
        }
        if (plan.end <= now) {
            step.missed.push_back(plan);
        } else if (plan.start > now) {
            Earliest(step.wake, plan.start);
        } else if (!recording && (!step.due || plan.start < step.due->start)) {
            step.due = plan;
        }
    }
    if (step.due)
        Earliest(step.wake, step.due->end);
    return step;
}

std::optional<RecordingPlan> FirstOverlapping(const std::vector<RecordingPlan>& plans, const RecordingPlan& candidate)
{
    for (const RecordingPlan& plan : plans)
        if (Overlap(plan, candidate))
            return plan;
    return std::nullopt;
}

std::optional<Broadcast> NextBroadcast(const ScheduleEntry& entry, sys_seconds now)
{
    const int start = entry.startMinute;
    const int stop = entry.stopMinute;
    // A broadcast that began yesterday may still be on; one a year and a week ahead is as
    // far as a season's dates and a day of the week can put the next.
    const sys_days today = floor<days>(now);
    for (sys_days day = today - days(1); day <= today + days(372); day += days(1)) {
        const sys_seconds begins = day + minutes(start);
        // Asked at the broadcast's first minute, OnAirAt checks the day it begins on.
        if (OnAirAt(entry, ToUtcInstant(begins)) == OnAir::No)
            continue;
        const sys_seconds ends = stop > start ? day + minutes(stop) : day + days(1) + minutes(stop);
        if (ends > now)
            return Broadcast{begins, ends};
    }
    return std::nullopt;
}

}  // namespace varnox
