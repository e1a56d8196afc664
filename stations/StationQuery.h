// What the Stations list shows: the user's memories and the schedules' entries named like a
// search, or near the tuned frequency at a UTC instant, in the list's order.
#pragma once

#include <string_view>
#include <vector>

#include "stations/MemoryBook.h"
#include "stations/OnAir.h"
#include "stations/StationIndex.h"

namespace varnox {

struct StationQuery {
    double kHz = 0;           // the tuned frequency
    double widthKhz = 5;      // entries up to this far from it, both ends included
    bool allTimes = false;    // every entry near it, not only those on the air (or maybe)
    std::string_view search;  // UTF-8, trimmed; not empty: every entry so named, anywhere, any time
    UtcInstant when;          // the instant the entries must be on the air at
};

// One row: a memory or a schedule entry, pointing into what the query was given.
struct StationRow {
    double kHz = 0;
    const Memory* memory = nullptr;
    const ScheduleEntry* entry = nullptr;
};

struct StationListing {
    // Which list it is, for its caption: by name; near the frequency at any time; or near
    // it on the air at `utcMinute` (of the day, the instant's).
    enum class Kind { Named, Near, OnAirNear };
    Kind kind = Kind::Named;
    int utcMinute = 0;
    std::vector<StationRow> rows;
};

// Named: the memories whose name holds the search in either case (HoldsFolded) and the
// entries FindStation gives, in frequency order. Otherwise: the memories within the width
// and the index's entries there (on the air, or at all times), nearest first. Among equals
// the memories come first, in their file's order, then the entries in the index's order
// (below before above, then file order). The rows hold while the memories and the index
// stay as they are.
StationListing ListStations(const std::vector<Memory>& memories, const StationIndex& index, const StationQuery& query);

}  // namespace varnox
