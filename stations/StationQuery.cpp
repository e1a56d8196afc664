/*
 * Merges memories and schedule entries into one list of rows, picked by name or by distance from a
 * frequency. Either way the memories are pushed first, then the index's entries, and one stable
 * sort orders both. Each row copies its kHz, so sorting need not ask which kind it holds.
 */
#include "stations/StationQuery.h"

#include <algorithm>
#include <cmath>

#include "stations/CaseFold.h"

namespace varnox {

StationListing ListStations(const std::vector<Memory>& memories, const StationIndex& index, const StationQuery& query)
{
    StationListing listing;
    std::vector<StationRow>& rows = listing.rows;
    if (!query.search.empty()) {
        listing.kind = StationListing::Kind::Named;
        for (const Memory& m : memories)
            if (HoldsFolded(m.name, query.search))
                rows.push_back({m.kHz, &m, nullptr});
        for (const ScheduleEntry* e : index.FindStation(query.search))
            rows.push_back({e->kHz, nullptr, e});
        // Stable: the memories, put in first, stay first among equal frequencies.
        std::stable_sort(rows.begin(), rows.end(),
                         [](const StationRow& a, const StationRow& b) { return a.kHz < b.kHz; });
        return listing;
    }
    listing.kind = query.allTimes ? StationListing::Kind::Near : StationListing::Kind::OnAirNear;
    listing.utcMinute = query.when.minute;
    const double kHz = query.kHz;
    // The instant is not tested here: a memory within the width is listed even when the entries
    // are limited to those on the air.
    for (const Memory& m : memories)
        if (std::fabs(m.kHz - kHz) <= query.widthKhz)
            rows.push_back({m.kHz, &m, nullptr});
    const auto entries = query.allTimes ? index.Near(kHz, query.widthKhz)
                                        : index.OnAirNear(kHz, query.widthKhz, query.when);
    for (const ScheduleEntry* e : entries)
        rows.push_back({e->kHz, nullptr, e});
    // The index gives its entries nearest first already; the memories go in among them.
    std::stable_sort(rows.begin(), rows.end(), [kHz](const StationRow& a, const StationRow& b) {
        // Equal distances keep the pushed order: at 6075, a memory on 6080 precedes an entry on
        // 6070.
        return std::fabs(a.kHz - kHz) < std::fabs(b.kHz - kHz);
    });
    return listing;
}

}  // namespace varnox
