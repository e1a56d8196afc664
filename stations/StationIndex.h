// Every loaded schedule's entries in one list sorted by frequency: a lookup is a binary search.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "stations/OnAir.h"
#include "stations/ScheduleParser.h"

namespace varnox {

class StationIndex {
public:
    // Takes the schedule's entries in; entries of one frequency keep their file order.
    // Returns the source number the entries carry.
    std::uint16_t Add(Schedule schedule);
    void Clear();

    std::size_t Size() const { return entries_.size(); }
    std::string_view Field(const ScheduleEntry& entry, TextSpan span) const;

    // Entries from kHz - width to kHz + width, both ends included, nearest first (below
    // before above at equal distance, then file order). Pointers hold until the next Add.
    std::vector<const ScheduleEntry*> Near(double kHz, double widthKhz) const;
    // Of those, the ones on the air (or maybe) at the instant.
    std::vector<const ScheduleEntry*> OnAirNear(double kHz, double widthKhz, const UtcInstant& when) const;
    // Entries whose station name holds the text, ASCII letters matched in either case, in
    // frequency order.
    std::vector<const ScheduleEntry*> FindStation(std::string_view name) const;

    // Bytes held for the entries and their texts.
    std::size_t BytesUsed() const;

private:
    std::vector<std::string> texts_;  // one per source
    std::vector<ScheduleEntry> entries_;
};

}  // namespace varnox
