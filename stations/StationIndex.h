// Every loaded schedule's entries in one list sorted by frequency: a lookup is a binary search.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "stations/OnAir.h"
#include "stations/ScheduleParser.h"

namespace varnox {

class StationIndex {
public:
    // Takes the schedules' entries in, sorted once for the lot, so a folder of many files
    // loads in time linear in their number. Entries of one frequency keep their file order.
    // Returns the source number the first schedule's entries carry; the rest follow on.
    std::uint32_t Add(std::vector<Schedule> schedules);
    std::uint32_t Add(Schedule schedule);
    // The entries of a source replaced by those of a newer reading of its file.
    void Replace(std::uint32_t source, Schedule schedule);
    void Clear();

    std::size_t Size() const { return entries_.size(); }
    std::size_t Sources() const { return texts_.size(); }
    // Entries a source holds.
    std::size_t SizeOf(std::uint32_t source) const;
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
    void Sort();

    std::vector<std::string> texts_;  // one per source
    std::vector<ScheduleEntry> entries_;
};

}  // namespace varnox
