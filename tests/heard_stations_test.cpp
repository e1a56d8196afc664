// What a sweep heard against the schedule: peaks to channels, the stations on the air there,
// the scheduled ones not heard, in either order.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "stations/HeardStations.h"

namespace varnox {
namespace {

// Monday 5 January 2026, 09:00 UTC.
UtcInstant Morning()
{
    using namespace std::chrono;
    return ToUtcInstant(sys_days(2026y / January / 5) + hours(9));
}

// The times are set against nine o'clock: Radio Bleu (0800-1000) is on the air, while Radio Midi
// on the same 6080 kHz and Evening Only are not, so neither may turn up in a result. Two stations
// share 6100 kHz, and 7013 kHz lies off the 5 kHz raster.
StationIndex Schedule()
{
    StationIndex index;
    index.Add(ParseSchedule("6075;0000-2400;;D;Kappa Relay Eins;G;Eu;\n"
                            "6080;0800-1000;;F;Radio Bleu;F;WAf;\n"
                            "6080;1200-1300;;F;Radio Midi;F;WAf;\n"
                            "6100;0000-2400;;I;Radio Cento;I;Eu;\n"
                            "6100;0000-2400;;I;Radio Cento Due;I;Me;\n"
                            "6150;1800-2000;;B;Evening Only;E;Am;\n"
                            "7013;0000-2400;;;Utility Net;;;\n"
                            "5800;0000-2400;;;Below The Range;;;\n"));
    return index;
}

// Flattens a row to one string, such as "6075 -63 Kappa Relay Eins", so that a failure prints
// readable lists. The index must be the one the row was matched against, since the station names
// are looked up through it.
std::string Text(const StationIndex& index, const HeardRow& row)
{
    char khz[32];
    // Six significant digits keep 7012.34 whole, so the "7012.3" expected below shows rounding
    // done by MatchHeard, not here.
    std::snprintf(khz, sizeof khz, "%g", row.kHz);
    std::string text = khz;
    // A row without a level gets no number. The cast drops any fraction, so the cases use whole
    // levels.
    if (row.dbm) text += " " + std::to_string(static_cast<int>(*row.dbm));
    for (const ScheduleEntry* e : row.stations) text += " " + std::string(index.Field(*e, e->station));
    return text;
}

struct Case {
    const char* what;
    std::vector<HeardSignal> peaks;
    double lowKhz, highKhz;
    HeardOrder order;
    // Both lists are compared in order. The stations not heard are expected by rising frequency
    // even where the heard ones go by level.
    std::vector<std::string> heard;
    std::vector<std::string> notHeard;
};

TEST(HeardStations, PeaksGoToTheirChannelsAndMeetTheStationsOnTheAirThere)
{
    const StationIndex index = Schedule();
    const std::vector<std::string> cento = {"6100 Radio Cento", "6100 Radio Cento Due"};
    // In the first case 6079.2 is 0.8 kHz from 6080 and moves there, but 6097.6 is 2.4 kHz from
    // 6100 and stays. It therefore names no station, and both on 6100 count as not heard.
    const Case cases[] = {
        {"a 49 m sweep: channels caught to 1 kHz, one between channels left where it is",
         {{6075.1, -63}, {6079.2, -80}, {6090, -90}, {6097.6, -85}}, 5900, 6200, HeardOrder::ByLevel,
         {"6075 -63 Kappa Relay Eins", "6080 -80 Radio Bleu", "6097.6 -85", "6090 -90"}, cento},
        {"the same by frequency",
         {{6075.1, -63}, {6079.2, -80}, {6090, -90}, {6097.6, -85}}, 5900, 6200, HeardOrder::ByFrequency,
         {"6075 -63 Kappa Relay Eins", "6080 -80 Radio Bleu", "6090 -90", "6097.6 -85"}, cento},
        {"two peaks on one channel are one, at the stronger's level",
         {{6075.4, -70}, {6074.7, -60}}, 5900, 6200, HeardOrder::ByLevel,
         {"6075 -60 Kappa Relay Eins"}, {"6080 Radio Bleu", "6100 Radio Cento", "6100 Radio Cento Due"}},
        {"equal levels go by frequency; two stations on one channel both named",
         {{6100, -70}, {6080, -70}, {6075, -70}}, 5900, 6200, HeardOrder::ByLevel,
         {"6075 -70 Kappa Relay Eins", "6080 -70 Radio Bleu", "6100 -70 Radio Cento Radio Cento Due"}, {}},
        {"outside the broadcast bands a peak keeps its own frequency and meets what is within 2 kHz",
         {{7012.34, -90}, {7020, -95}}, 7000, 7100, HeardOrder::ByLevel,
         {"7012.3 -90 Utility Net", "7020 -95"}, {}},
        {"only the swept range counts, peaks and schedule alike",
         {{5800, -50}, {6075, -60}}, 6000, 6090, HeardOrder::ByLevel,
         {"6075 -60 Kappa Relay Eins"}, {"6080 Radio Bleu"}},
        {"nothing heard: every station on the air is not heard", {}, 5900, 6200, HeardOrder::ByLevel,
         {}, {"6075 Kappa Relay Eins", "6080 Radio Bleu", "6100 Radio Cento", "6100 Radio Cento Due"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The instant is fixed, so the outcome does not depend on when the test runs.
        const HeardListing listing = MatchHeard(c.peaks, c.lowKhz, c.highKhz, index, Morning(), c.order);
        std::vector<std::string> heard, notHeard;
        for (const HeardRow& row : listing.heard) heard.push_back(Text(index, row));
        for (const HeardRow& row : listing.notHeard) {
            EXPECT_FALSE(row.dbm);
            notHeard.push_back(Text(index, row));
        }
        EXPECT_EQ(heard, c.heard);
        EXPECT_EQ(notHeard, c.notHeard);
    }
}

}  // namespace
}  // namespace varnox
