// Lookups by frequency across several schedules, and the search by name.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "stations/StationIndex.h"

namespace varnox {
namespace {

// Turns entries into station names, in the order given. The names are copied, but the entries are
// pointers, so the index they came from must still exist.
std::vector<std::string> Names(const StationIndex& index, const std::vector<const ScheduleEntry*>& entries)
{
    std::vector<std::string> names;
    for (const ScheduleEntry* e : entries)
        names.emplace_back(index.Field(*e, e->station));
    return names;
}

// Source 0 has six entries and source 1 has three. The A or B in a name tells which one it came
// from, WWV being in the first. The lines aren't sorted by frequency, so the order of a result is
// the index's work.
StationIndex TwoSchedules()
{
    StationIndex index;
    index.Add(ParseSchedule("6080;0000-2400;;D;A 6080;;;\n"
                            "6075;0000-2400;;D;A 6075 first;;;\n"
                            "6070;1200-1300;;D;A 6070 noon;;;\n"
                            "6081;0000-2400;;D;A 6081 outside;;;\n"
                            "6075;0000-2400;;D;A 6075 second;;;\n"
                            "5000;0000-2400;;USA;WWV;;;\n"));
    index.Add(ParseSchedule("6075;0000-2400;;D;B Deutsche Welle;;;\n"
                            "6074.5;0000-2400;;D;B 6074.5;;;\n"
                            "9545;0000-2400;;D;B DEUTSCHE WELLE late;;;\n"));
    return index;
}

TEST(StationIndex, NearestFirstWithinTheWidthAcrossFiles)
{
    const StationIndex index = TwoSchedules();
    EXPECT_EQ(index.Size(), 9u);
    // Both edges count: 6070 and 6080 are exactly 5 away, 6081 is 6 away and left out. At equal
    // distance the lower frequency comes first, though 6080 stands earlier in its file. On the
    // same frequency, file order holds, then the order in which the files were added.
    EXPECT_EQ(Names(index, index.Near(6075, 5)),
              (std::vector<std::string>{"A 6075 first", "A 6075 second", "B Deutsche Welle", "B 6074.5",
                                        "A 6070 noon", "A 6080"}));
    // The nearest entry, 6075, is 1 away, twice the width.
    EXPECT_EQ(Names(index, index.Near(6076, 0.5)), (std::vector<std::string>{}));
    // A width of 0 still finds an exact match.
    EXPECT_EQ(Names(index, index.Near(5000, 0)), (std::vector<std::string>{"WWV"}));
    EXPECT_EQ(Names(index, index.Near(30000, 5)), (std::vector<std::string>{}));
    EXPECT_EQ(Names(index, StationIndex().Near(6075, 5)), (std::vector<std::string>{}));
}

TEST(StationIndex, OnAirNearLeavesOutWhatIsOffAir)
{
    using namespace std::chrono;
    const StationIndex index = TwoSchedules();
    const auto morning = ToUtcInstant(sys_days(2026y / January / 5) + hours(9));
    const auto noon = ToUtcInstant(sys_days(2026y / January / 5) + hours(12));
    // The range is 6069.5 to 6074.5, so 6074.5 lies right on the edge and 6075 outside. At 09:00
    // the 6070 entry, on air 1200-1300, is left out.
    EXPECT_EQ(Names(index, index.OnAirNear(6072, 2.5, morning)), (std::vector<std::string>{"B 6074.5"}));
    // At 12:00 sharp it is in: the starting minute belongs to the broadcast. It is 2 away against
    // 2.5, so it comes first.
    EXPECT_EQ(Names(index, index.OnAirNear(6072, 2.5, noon)), (std::vector<std::string>{"A 6070 noon", "B 6074.5"}));
}

TEST(StationIndex, FindsAStationByNameAcrossAllFrequencies)
{
    const StationIndex index = TwoSchedules();
    // Upper and lower case don't matter, and the text may stand anywhere in the name, here after
    // "B ".
    EXPECT_EQ(Names(index, index.FindStation("deutsche welle")),
              (std::vector<std::string>{"B Deutsche Welle", "B DEUTSCHE WELLE late"}));
    EXPECT_EQ(Names(index, index.FindStation("wwv")), (std::vector<std::string>{"WWV"}));
    // An empty search finds nothing, rather than every station.
    EXPECT_TRUE(index.FindStation("").empty());
    EXPECT_TRUE(index.FindStation("Nowhere").empty());
}

// Past 65,535 sources each entry still reads its own file's text: a folder of 70,000 files.
TEST(StationIndex, SeventyThousandFilesEachReadTheirOwnText)
{
    constexpr int Files = 70000;
    std::vector<Schedule> schedules;
    schedules.reserve(Files);
    // The files share 100 frequencies, 700 files on each.
    for (int i = 0; i < Files; ++i)
        schedules.push_back(ParseSchedule(std::to_string(5000 + i % 100) + ";0000-2400;;D;File " + std::to_string(i) +
                                          (i % 2 == 0 ? ";a longer text so the offsets differ;;\n" : ";;;\n")));
    StationIndex index;
    // Adding many at once returns the number of the first; the rest follow in order.
    EXPECT_EQ(index.Add(std::move(schedules)), 0u);
    EXPECT_EQ(index.Size(), static_cast<std::size_t>(Files));
    EXPECT_EQ(index.Sources(), static_cast<std::size_t>(Files));
    // On 5099 are files 99, 199 and so on, entry k being file 100k + 99.
    const auto at = index.Near(5099, 0);
    ASSERT_EQ(at.size(), static_cast<std::size_t>(Files / 100));
    EXPECT_EQ(Names(index, {at.back()}), (std::vector<std::string>{"File 69999"}));
    EXPECT_EQ(at.back()->source, 69999u);
    // 100 * 655 + 99 = 65599. A source number cut to 16 bits would be 63 and lead to another
    // file's text.
    EXPECT_EQ(Names(index, {at[655]}), (std::vector<std::string>{"File 65599"}));
}

// A file opened again stands for its newer reading: its old entries go, the others stay.
TEST(StationIndex, ReplacingASourceDropsItsOldEntries)
{
    StationIndex index = TwoSchedules();
    index.Replace(0, ParseSchedule("6075;0000-2400;;D;A updated;;;\n"));
    // 9 entries less the 6 old ones, plus 1 new.
    EXPECT_EQ(index.Size(), 4u);
    EXPECT_EQ(index.SizeOf(0), 1u);
    EXPECT_EQ(Names(index, index.Near(6075, 5)), (std::vector<std::string>{"A updated", "B Deutsche Welle", "B 6074.5"}));
    // Replacing used up no number: the next file gets 2.
    EXPECT_EQ(index.Add(ParseSchedule("7000;0000-2400;;D;C;;;\n")), 2u);
}

}  // namespace
}  // namespace varnox
