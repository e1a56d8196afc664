// What the Stations list shows for a search or a tuning: memories and schedule entries, in
// the list's order, with what its caption says.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "stations/StationQuery.h"

namespace varnox {
namespace {

using namespace std::chrono;

// Monday 5 January 2026, 12:30 UTC.
const UtcInstant Noon = ToUtcInstant(sys_days(2026y / January / 5) + hours(12) + minutes(30));

// Both tests run against this one set of schedule entries and memories. The expected rows depend
// on its frequencies, hours and order, so a change to a line here can shift the results of several
// cases.
struct Lists {
    Lists()
    {
        // At 12:30 the 1200-1300 and 0000-2400 entries are on the air, while 0000-0100 and
        // 2300-0100 are not. Noon Radio and Night Radio share 6080 kHz, so only the hour tells
        // them apart. The literal is broken before the "a" of the last name because a hex escape
        // takes in every hex digit that follows, and "a" is one.
        index.Add(ParseSchedule("6075;0000-2400;;D;Deutsche Welle;G;Eu;;1;;\n"
                                "6080;1200-1300;;AUS;Noon Radio;E;Pac;;1;;\n"
                                "6080;0000-0100;;AUS;Night Radio;E;Pac;;1;;\n"
                                "6070;1200-1300;irr;CAN;Maybe Radio;E;NAm;;1;;\n"
                                "6085;0000-2400;;CHN;Radio Beyond;C;As;;1;;\n"
                                "7350;2300-0100;Mo-Fr;E;R.Nacional de Espa\xC3\xB1" "a;S;Eu;n;1;;\n"));
        // The 6080 memory stands before the 6075 one, so file order and frequency order give
        // different results. For a tuning of 6075 with width 5 the range is 6070 to 6080: the
        // memory at 6080 is just in, the one at 6080.001 just out. The book is a temporary, so the
        // list is kept in a member of its own.
        memories = MemoryBook::FromBytes("6080;0000-2400;;;Club radio;;;;;;;\n"
                                         "6070.5;0000-2400;;;Mine below;;;;;;;\n"
                                         "6075;0000-2400;;;Radio \xC3\x96sterreich;;;;;;;\n"
                                         "6080.001;0000-2400;;;Just outside;;;;;;;\n"
                                         "7350;0000-2400;;;\xCE\x9A\xCF\x8C\xCF\x83\xCE\xBC\xCE\xBF\xCF\x82 FM;;;;;;;\n"
                                         "9420;0000-2400;;;\xD0\xA0\xD0\xB0\xD0\xB4\xD0\xB8\xD0\xBE "
                                         "\xD0\xA0\xD0\xBE\xD1\x81\xD1\x81\xD0\xB8\xD0\xB8;;;;;;;\n"
                                         "15000;0000-2400;;;POLSKIE RADIO \xC5\x81\xC3\x93\x44\xC5\xB9;;;;;;;\n")
                       .Memories();
    }
    // "kHz name whose" a row.
    std::vector<std::string> Rows(const StationListing& listing) const
    {
        std::vector<std::string> rows;
        for (const StationRow& row : listing.rows) {
            // A row without a memory must have an entry, as it is dereferenced here unchecked. The
            // entry's name is read through the index, so the listing has to come from this same
            // object's lists.
            const std::string name = row.memory != nullptr ? row.memory->name
                                                           : std::string(index.Field(*row.entry, row.entry->station));
            rows.push_back(FormatKhz(row.kHz) + " " + name + (row.memory != nullptr ? " mine" : " sked"));
        }
        return rows;
    }

    StationIndex index;
    std::vector<Memory> memories;
};

// Rows are ordered by distance from the tuning. At equal distance memories come before entries:
// from 6075, the memory at 6070.5 is 4.5 away and precedes the three rows that are 5 away, of
// which the 6080 memory leads.
TEST(StationQuery, NearTheTuningNearestFirstAndTheUsersOwnFirstAmongEquals)
{
    struct Case {
        const char* name;
        double kHz;
        double width;
        bool allTimes;
        StationListing::Kind kind;
        std::vector<std::string> rows;
    };
    // In the halfway case the range is 6075 to 6080 and all four rows are 2.5 away, so only the
    // tie rules decide their order.
    const Case cases[] = {
        {"on the air at 1230, both ends of the width included", 6075, 5, false, StationListing::Kind::OnAirNear,
         {"6075 Radio \xC3\x96sterreich mine", "6075 Deutsche Welle sked", "6070.5 Mine below mine",
          "6080 Club radio mine", "6070 Maybe Radio sked", "6080 Noon Radio sked"}},
        {"all times: the night's entry too", 6075, 5, true, StationListing::Kind::Near,
         {"6075 Radio \xC3\x96sterreich mine", "6075 Deutsche Welle sked", "6070.5 Mine below mine",
          "6080 Club radio mine", "6070 Maybe Radio sked", "6080 Noon Radio sked", "6080 Night Radio sked"}},
        {"width 0: the frequency alone", 6075, 0, false, StationListing::Kind::OnAirNear,
         {"6075 Radio \xC3\x96sterreich mine", "6075 Deutsche Welle sked"}},
        {"halfway: memories in their file's order, then entries below before above", 6077.5, 2.5, false,
         StationListing::Kind::OnAirNear,
         {"6080 Club radio mine", "6075 Radio \xC3\x96sterreich mine", "6075 Deutsche Welle sked",
          "6080 Noon Radio sked"}},
        {"nothing near", 25000, 5, false, StationListing::Kind::OnAirNear, {}},
    };
    const Lists lists;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StationQuery query;
        query.kHz = c.kHz;
        query.widthKhz = c.width;
        query.allTimes = c.allTimes;
        query.when = Noon;
        const StationListing listing = ListStations(lists.memories, lists.index, query);
        EXPECT_EQ(listing.kind, c.kind);
        // Minutes since midnight UTC, here 750, expected with all times listed too.
        EXPECT_EQ(listing.utcMinute, 12 * 60 + 30);
        EXPECT_EQ(lists.Rows(listing), c.rows);
    }
}

// A search lists every frequency and time, in frequency order. Memory names match in
// either case in the alphabets of Europe's languages, accents kept; schedule entries as the
// index finds them.
TEST(StationQuery, ByNameInFrequencyOrderLettersInEitherCase)
{
    // Noon Radio precedes Night Radio as in the schedule text, although Night Radio starts earlier
    // in the day. The capital sigma that ends the Greek search has to match the final form in the
    // name as well as the ordinary one inside it.
    const std::pair<const char*, std::vector<std::string>> cases[] = {
        {"radio", {"6070 Maybe Radio sked", "6075 Radio \xC3\x96sterreich mine", "6080 Club radio mine",
                   "6080 Noon Radio sked", "6080 Night Radio sked", "6085 Radio Beyond sked",
                   "15000 POLSKIE RADIO \xC5\x81\xC3\x93\x44\xC5\xB9 mine"}},
        {"\xC3\x96STERREICH", {"6075 Radio \xC3\x96sterreich mine"}},                     // ÖSTERREICH
        {"osterreich", {}},                                                            // an accent is a letter
        {"\xC5\x82\xC3\xB3\x64\xC5\xBA", {"15000 POLSKIE RADIO \xC5\x81\xC3\x93\x44\xC5\xB9 mine"}},  // łódź
        {"\xCE\x9A\xCE\x8C\xCE\xA3\xCE\x9C\xCE\x9F\xCE\xA3",                           // ΚΌΣΜΟΣ: a final ς
         {"7350 \xCE\x9A\xCF\x8C\xCF\x83\xCE\xBC\xCE\xBF\xCF\x82 FM mine"}},
        {"\xD1\x80\xD0\xBE\xD1\x81\xD1\x81\xD0\xB8\xD0\xB8",                           // россии
         {"9420 \xD0\xA0\xD0\xB0\xD0\xB4\xD0\xB8\xD0\xBE \xD0\xA0\xD0\xBE\xD1\x81\xD1\x81\xD0\xB8\xD0\xB8 mine"}},
        {"espa", {"7350 R.Nacional de Espa\xC3\xB1" "a sked"}},
        {"no such station", {}},
    };
    const Lists lists;
    for (const auto& [search, rows] : cases) {
        SCOPED_TRACE(search);
        StationQuery query;
        // The tuning must not narrow a search: "radio" still finds the memory at 15000 kHz.
        query.kHz = 6075;
        query.search = search;
        query.when = Noon;
        const StationListing listing = ListStations(lists.memories, lists.index, query);
        // The kind stays Named even when the search finds nothing.
        EXPECT_EQ(listing.kind, StationListing::Kind::Named);
        EXPECT_EQ(lists.Rows(listing), rows);
    }
}

}  // namespace
}  // namespace varnox
