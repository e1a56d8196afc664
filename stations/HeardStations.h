// What a sweep of the band heard against what the schedules have on the air: each channel with a signal, the stations scheduled there now, and the scheduled stations not heard.
#pragma once

#include <optional>
#include <span>
#include <vector>

#include "stations/OnAir.h"
#include "stations/StationIndex.h"

namespace varnox {

// A peak the sweep found, at its frequency, with the level a meter tuned there would read.
struct HeardSignal {
    double kHz = 0;
    float dbm = 0;
};

enum class HeardOrder { ByLevel, ByFrequency };

struct HeardRow {
    double kHz = 0;
    std::optional<float> dbm;  // none: scheduled, not heard
    // On the air there now, nearest first (heard rows: none when the schedules have nothing).
    std::vector<const ScheduleEntry*> stations;
};

struct HeardListing {
    std::vector<HeardRow> heard;     // strongest first, or by frequency, as asked
    std::vector<HeardRow> notHeard;  // by frequency, one row per entry
};

// A peak within this of a broadcast channel (inside a broadcast band) is that channel:
// broadcasters keep to the 5 kHz raster to a few Hz, a few sit a little aside on purpose.
inline constexpr double ChannelCatchKhz = 1;
// A schedule's entry this near a heard frequency is what is heard there: less than half
// the raster, so a station on the next channel is never taken for it.
inline constexpr double HeardMatchKhz = 2;

// Peaks in broadcast bands go to their channel (two on one channel: the stronger), others
// stay where they are; only those from lowKhz to highKhz count. Ties in level go by
// frequency, lower first. An entry on the air in the range is heard when a heard row lies
// within HeardMatchKhz of it; the entries of a heard row are the index's, nearest first.
// The rows point into the index and hold while it stays as it is.
HeardListing MatchHeard(std::span<const HeardSignal> peaks, double lowKhz, double highKhz, const StationIndex& index,
                        const UtcInstant& when, HeardOrder order);

}  // namespace varnox
