/*
 * Merges a sweep's peaks into channels, looks up the stations on the air at each, then lists the
 * scheduled entries that no channel accounts for. ListedKhz settles a peak's frequency first,
 * because merging, sorting and the lookup of stations go by the listed value, not the measured
 * one.
 */
#include "stations/HeardStations.h"

#include <algorithm>
#include <cmath>

#include "stations/BroadcastBands.h"

namespace varnox {

namespace {

// A peak's frequency as listed: its broadcast channel where it is on one, else to 0.1 kHz.
double ListedKhz(double kHz)
{
    if (BroadcastBandAt(kHz)) {
        // In a band with 5 kHz steps 6075.3 goes to 6075, being 0.3 off; 6077.2 is 2.2 off and
        // stays 6077.2.
        const double channel = std::round(kHz / BroadcastRasterKhz) * BroadcastRasterKhz;
        if (std::fabs(kHz - channel) <= ChannelCatchKhz && BroadcastBandAt(channel))
            return channel;
    }
    return std::round(kHz * 10) / 10;
}

}  // namespace

HeardListing MatchHeard(std::span<const HeardSignal> peaks, double lowKhz, double highKhz, const StationIndex& index,
                        const UtcInstant& when, HeardOrder order)
{
    HeardListing listing;
    std::vector<HeardSignal> channels;
    for (const HeardSignal& signal : peaks) {
        if (signal.kHz < lowKhz || signal.kHz > highKhz)
            continue;
        const double kHz = ListedKhz(signal.kHz);
        // Exact equality is enough: both values come from ListedKhz, so peaks of one channel hold
        // the same double.
        const auto same = std::find_if(channels.begin(), channels.end(), [&](const HeardSignal& c) { return c.kHz == kHz; });
        if (same == channels.end())
            channels.push_back({kHz, signal.dbm});
        else
            same->dbm = std::max(same->dbm, signal.dbm);
    }
    std::sort(channels.begin(), channels.end(), [order](const HeardSignal& a, const HeardSignal& b) {
        if (order == HeardOrder::ByLevel && a.dbm != b.dbm)
            return a.dbm > b.dbm;
        // Merging left no two channels on one frequency, so no pair compares equal.
        return a.kHz < b.kHz;
    });
    for (const HeardSignal& channel : channels)
        listing.heard.push_back({channel.kHz, channel.dbm, index.OnAirNear(channel.kHz, HeardMatchKhz, when)});

    // The index takes a middle and a reach: 5900 to 6200 becomes 6050 and 150.
    std::vector<const ScheduleEntry*> scheduled =
        index.OnAirNear((lowKhz + highKhz) / 2, (highKhz - lowKhz) / 2, when);
    // Nearest the middle first from the index: by frequency here, the index's order among equals.
    std::stable_sort(scheduled.begin(), scheduled.end(),
                     [](const ScheduleEntry* a, const ScheduleEntry* b) { return a->kHz < b->kHz; });
    for (const ScheduleEntry* entry : scheduled) {
        const bool heard = std::any_of(channels.begin(), channels.end(), [&](const HeardSignal& c) {
            return std::fabs(c.kHz - entry->kHz) <= HeardMatchKhz;
        });
        if (!heard)
            listing.notHeard.push_back({entry->kHz, std::nullopt, {entry}});
    }
    return listing;
}

}  // namespace varnox
