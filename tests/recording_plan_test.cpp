// Planned recordings: the file that keeps them (lines it cannot read kept as they stand), the
// queue's rule at an instant (due, missed, overlapping, across midnight UTC), when a schedule's
// entry is next on, and the names and tags their files get.
#include <gtest/gtest.h>

#include <filesystem>

#include "stations/RecordingBook.h"
#include "stations/RecordingFile.h"
#include "stations/RecordingQueue.h"
#include "stations/ScheduleParser.h"
#include "tests/support/ScratchDir.h"

namespace varnox {
namespace {

using namespace std::chrono;
using test::ScratchDir;

// Monday 5 January 2026.
constexpr sys_days Monday = sys_days(2026y / January / 5);

// Builds an instant in UTC, with no time zone involved: At(Monday, 23, 30) is
// 2026-01-05T23:30:00Z. The sum has minute precision and widens to seconds without loss.
sys_seconds At(sys_days day, int hour, int minute = 0) { return day + hours(hour) + minutes(minute); }

// Sets only times, frequency and station; mode and format keep RecordingPlan's defaults unless a
// test changes them. The AM in the line later written for the BBC plan comes from such a default.
// Two calls with the same arguments give equal plans, which the queue tests rely on when they
// compare whole plans.
RecordingPlan Plan(sys_seconds start, sys_seconds end, double kHz = 6075, const std::string& station = "DW")
{
    RecordingPlan plan;
    plan.start = start;
    plan.end = end;
    plan.kHz = kHz;
    plan.station = station;
    return plan;
}

TEST(RecordingFile, KeepsEveryLineItCannotReadAndChangesOnlyItsOwn)
{
    const ScratchDir dir;
    // Each line tests a different rule: a header, a hand-written remark, a station that holds the
    // separator, an end before its start, and a byte that is not UTF-8. The lines end in CRLF,
    // which a change to the file has to keep.
    const std::string kept =
        "Start (UTC);End (UTC);kHz;Mode;Record;Format;Station\r\n"
        "# Sunday's net, by hand\r\n"
        "2026-01-05T13:00:00Z;2026-01-05T14:00:00Z;6075;AM;audio;flac;Deutsche Welle; English\r\n"
        "2026-01-05T15:00:00Z;2026-01-05T14:00:00Z;6075;AM;audio;flac;ends before it starts\r\n"
        "2026-01-06T07:00:00Z;2026-01-06T07:30:00Z;3615;USB;iq;wav;R\xe9seau\r\n";  // Windows-1252
    const std::string path = dir.File("recordings.csv", kept);

    const RecordingLoad load = ReadRecordingFile(path);
    ASSERT_TRUE(load.read) << load.error;
    EXPECT_EQ(load.book.Unread().Text(), "2 lines not read, first at line 2");
    const std::vector<RecordingPlan> plans = load.book.Plans();
    // Must stop the test on failure, because plans[0] and plans[1] are used from here on.
    ASSERT_EQ(plans.size(), 2u);
    EXPECT_EQ(plans[0].station, "Deutsche Welle; English") << "the station is the rest of the line";
    // The lone byte E9 before an "s" cannot be UTF-8, so it is read as Windows-1252 and the book
    // holds the station as UTF-8.
    EXPECT_EQ(plans[1].station, "R\u00e9seau");
    EXPECT_EQ(plans[1].mode, Mode::Usb);
    EXPECT_EQ(plans[1].format, RecordingFormat::IqWav);

    // Neither the frequency nor the station can be stored as given: there are more than three
    // decimals, and a line break would split the plan over two lines.
    RecordingPlan added = Plan(At(Monday, 23, 30), At(Monday + days(1), 0, 30), 9410.12345, "BBC;WS\n");
    added.format = RecordingFormat::OggVorbis;
    RecordingPlan stored;
    // The change works on the book in memory and returns an empty string, after which the file is
    // expected to be written and the error to be empty. `stored` is filled in during the call, so
    // it means something only once the call is over.
    const RecordingLoad changed = ChangeRecordingFile(path, [&](RecordingBook& book) {
        // The plan to remove is found by its value, not by its position, so a second attempt finds
        // nothing.
        EXPECT_TRUE(book.Remove(plans[0]));
        EXPECT_FALSE(book.Remove(plans[0])) << "gone already";
        stored = book.Add(added);
        return std::string();
    });
    ASSERT_EQ(changed.error, "");
    // Add returns the plan as the file will hold it, not as it was passed in: 9410.12345 becomes
    // 9410.123, and the semicolon and line break in the station are replaced or dropped.
    EXPECT_EQ(stored.kHz, 9410.123);
    EXPECT_EQ(stored.station, "BBC,WS");
    // Compared byte by byte. The E9 byte stays as it was although the book gave it out as UTF-8,
    // the new line takes over the file's CRLF, and it goes last rather than in order of time: the
    // 5th stands after the 6th.
    EXPECT_EQ(ScratchDir::Contents(path),
              "Start (UTC);End (UTC);kHz;Mode;Record;Format;Station\r\n"
              "# Sunday's net, by hand\r\n"
              "2026-01-05T15:00:00Z;2026-01-05T14:00:00Z;6075;AM;audio;flac;ends before it starts\r\n"
              "2026-01-06T07:00:00Z;2026-01-06T07:30:00Z;3615;USB;iq;wav;R\xe9seau\r\n"
              "2026-01-05T23:30:00Z;2026-01-06T00:30:00Z;9410.123;AM;audio;ogg;BBC,WS\r\n");
    // Reading back must give exactly what Add returned; were the rounding done only while writing,
    // the two plans would differ. The order is that of the lines in the file.
    EXPECT_EQ(ReadRecordingFile(path).book.Plans(), (std::vector<RecordingPlan>{plans[1], stored}));

    // A file not there yet begins with the header; one that cannot be read is not written.
    const std::string fresh = (dir.Path() / "new.csv").string();
    ASSERT_EQ(ChangeRecordingFile(fresh, [&](RecordingBook& book) { book.Add(plans[1]); return std::string(); }).error, "");
    // A new file uses plain LF and UTF-8, even though this plan came from a CRLF file in
    // Windows-1252.
    EXPECT_EQ(ScratchDir::Contents(fresh), "Start (UTC);End (UTC);kHz;Mode;Record;Format;Station\n"
                                           "2026-01-06T07:00:00Z;2026-01-06T07:30:00Z;3615;USB;iq;wav;R\u00e9seau\n");
    std::filesystem::create_directory(dir.Path() / "folder.csv");
    // A path that exists but is no regular file must not be treated like a missing one, which
    // would be created. The callback must therefore never run; its return is there only because
    // ADD_FAILURE does not leave the function.
    const RecordingLoad refused = ChangeRecordingFile((dir.Path() / "folder.csv").string(), [](RecordingBook&) {
        ADD_FAILURE() << "no change from a file that could not be read";
        return std::string();
    });
    EXPECT_FALSE(refused.read);
    EXPECT_NE(refused.error.find("not a regular file"), std::string::npos) << refused.error;
}

TEST(RecordingFile, ALineIsAPlanOnlyWhenEveryFieldReads)
{
    // In the 24:00 row the end is 01:00 on the 6th, so reading 24:00 as the next midnight would
    // still give a plan of one hour; only the check of the hour rejects it. The station may be
    // empty, but its separator must be there: "ogg;" at the end is a plan, "flac" is not.
    const struct {
        const char* line;
        bool plan;
    } cases[] = {
        {"2026-01-05T13:00:00Z;2026-01-05T14:00:00Z;6075;AM;audio;flac;DW", true},
        {"2026-01-05T13:00:00Z;2026-01-05T14:00:00Z;6075.5;CW;audio;ogg;", true},  // no station
        {" 2026-01-05T13:00:00Z ; 2026-01-05T14:00:00Z ;6075;LSB;iq;wav;x", true},  // blanks round fields
        {"2026-01-05T13:00:00Z;2026-01-05T13:00:00Z;6075;AM;audio;flac;DW", false},  // lasts nothing
        {"2026-02-30T13:00:00Z;2026-03-01T14:00:00Z;6075;AM;audio;flac;DW", false},  // no such day
        {"2026-01-05T24:00:00Z;2026-01-06T01:00:00Z;6075;AM;audio;flac;DW", false},
        {"2026-01-05 13:00:00;2026-01-05T14:00:00Z;6075;AM;audio;flac;DW", false},   // not UTC's form
        {"2026-01-05T13:00:00Z;2026-01-05T14:00:00Z;6075;FM;audio;flac;DW", false},  // no such mode
        {"2026-01-05T13:00:00Z;2026-01-05T14:00:00Z;6075;AM;iq;flac;DW", false},     // I/Q only in WAV
        {"2026-01-05T13:00:00Z;2026-01-05T14:00:00Z;6075;AM;audio;wav;DW", false},
        {"2026-01-05T13:00:00Z;2026-01-05T14:00:00Z;-6075;AM;audio;flac;DW", false},
        {"2026-01-05T13:00:00Z;2026-01-05T14:00:00Z;6075;AM;audio;flac", false},     // a field short
        {"Start (UTC);End (UTC);kHz;Mode;Record;Format;Station", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(ParsePlanLine(c.line).has_value(), c.plan);
    }
}

TEST(RecordingQueue, WhatIsDueMissedOrWaitedForAtAnInstant)
{
    const RecordingPlan morning = Plan(At(Monday, 7), At(Monday, 8));
    const RecordingPlan noon = Plan(At(Monday, 12), At(Monday, 13));
    // Begins half an hour before noon's plan ends, so the two compete from 12:30 to 13:00.
    const RecordingPlan alsoAtNoon = Plan(At(Monday, 12, 30), At(Monday, 14));
    // 23:30 on Monday to 00:30 on Tuesday, UTC.
    const RecordingPlan midnight = Plan(At(Monday, 23, 30), At(Monday + days(1), 0, 30));
    // Out of order on purpose: the queue may not count on sorted plans.
    const std::vector<RecordingPlan> day = {noon, midnight, morning};
    const struct {
        const char* name;
        std::vector<RecordingPlan> plans;
        sys_seconds now;
        // Input: the plan being recorded at `now`. It is reported neither as due again nor as
        // missed.
        std::optional<RecordingPlan> recording;
        // Plans whose end has come without their being the one recorded. The end itself is outside
        // a plan: at 8:00 the plan from 7:00 to 8:00 is missed, not due. They are listed in the
        // order of `plans`, hence noon before morning.
        std::vector<RecordingPlan> missed;
        // The plan to start now, possibly late, and only while nothing is being recorded. Of
        // several begun, the earliest start wins whatever their order: at 12:40 the one from 12:00
        // goes before the one from 12:30.
        std::optional<RecordingPlan> due;
        // When to ask again: the end of the plan recorded or due, otherwise the next start. Empty
        // when nothing is left to wait for.
        std::optional<sys_seconds> wake;
    } cases[] = {
        {"nothing planned", {}, At(Monday, 6), {}, {}, {}, {}},
        {"before all: wake at the first start", day, At(Monday, 6), {}, {}, {}, At(Monday, 7)},
        {"at a start: due, wake at its end", day, At(Monday, 7), {}, {}, morning, At(Monday, 8)},
        {"recording it: wake at its end", day, At(Monday, 7, 30), morning, {}, {}, At(Monday, 8)},
        {"started after the program: missed, due late", day, At(Monday, 12, 10), {}, {morning}, noon, At(Monday, 13)},
        {"a plan ends as the next would start: not due at its end", {morning}, At(Monday, 8), {}, {morning}, {}, {}},
        {"across midnight, before it", day, At(Monday, 23, 29), {}, {noon, morning}, {}, At(Monday, 23, 30)},
        {"across midnight, after it: still due", day, At(Monday + days(1), 0, 10), {}, {noon, morning}, midnight,
         At(Monday + days(1), 0, 30)},
        {"overlapping the one recording: waits for its end", {noon, alsoAtNoon}, At(Monday, 12, 40), noon, {}, {},
         At(Monday, 13)},
        {"after it: due, the rest of it", {alsoAtNoon}, At(Monday, 13), {}, {}, alsoAtNoon, At(Monday, 14)},
        {"two begun: the one that began first", {alsoAtNoon, noon}, At(Monday, 12, 40), {}, {}, noon, At(Monday, 13)},
        {"held all its time by another: missed", {noon, Plan(At(Monday, 12, 10), At(Monday, 12, 20))},
         At(Monday, 12, 20), noon, {Plan(At(Monday, 12, 10), At(Monday, 12, 20))}, {}, At(Monday, 13)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QueueStep step = StepAt(c.plans, c.now, c.recording);
        EXPECT_EQ(step.missed, c.missed);
        EXPECT_EQ(step.due, c.due);
        EXPECT_EQ(step.wake, c.wake);
    }
}

TEST(RecordingQueue, OneReceiverRecordsOneAtATime)
{
    const std::vector<RecordingPlan> plans = {Plan(At(Monday, 12), At(Monday, 13)),
                                              Plan(At(Monday, 23), At(Monday + days(1), 1))};
    const struct {
        sys_seconds start, end;
        // Index into `plans` of the one expected, or empty for none.
        std::optional<std::size_t> overlaps;
    } cases[] = {
        {At(Monday, 11), At(Monday, 12), {}},         // ends as the other begins
        {At(Monday, 13), At(Monday, 14), {}},         // begins as the other ends
        {At(Monday, 11), At(Monday, 12, 1), 0},
        {At(Monday, 12, 15), At(Monday, 12, 45), 0},  // inside
        {At(Monday, 11), At(Monday, 14), 0},          // round it
        {At(Monday + days(1), 0, 30), At(Monday + days(1), 2), 1},  // after midnight
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(FormatUtc(c.start));
        // The plans are on 6075 kHz and this one on 9410, so only the times can decide: one
        // receiver cannot record both, whatever the frequencies.
        const auto found = FirstOverlapping(plans, Plan(c.start, c.end, 9410));
        // Tests whether an index is present, not its value, so index 0 counts as a find.
        EXPECT_EQ(found, c.overlaps ? std::optional(plans[*c.overlaps]) : std::nullopt);
    }
}

ScheduleEntry Entry(const std::string& line)
{
    // Static, so that a text outlives the call; `line` is often a temporary that is gone once the
    // caller's expression ends.
    static std::vector<std::string> texts;  // the entries' spans point into them
    texts.push_back(line);
    const auto entry = ParseScheduleLine(texts.back(), 0, texts.back().size());
    EXPECT_TRUE(entry) << line;
    // A line that does not parse has been reported above; an empty entry then lets the test go on
    // without reading an empty optional.
    return entry.value_or(ScheduleEntry{});
}

TEST(RecordingQueue, AScheduleEntrysNextBroadcast)
{
    // The day names the start of a broadcast: at 00:30 on Tuesday, Monday's 2300-0100 is still on,
    // and from 01:00 the next one is a week later. An end is exclusive, so at 14:00 the 1300-1400
    // broadcast is over. The date 1502 is day then month, 15 February, and 2400 is midnight at the
    // end of the day.
    const struct {
        const char* name;
        const char* line;
        sys_seconds now;
        std::optional<Broadcast> next;
    } cases[] = {
        {"daily, later today", "6075;1300-1400;;;DW;;;;;;", At(Monday, 12), Broadcast{At(Monday, 13), At(Monday, 14)}},
        {"daily, on now: this one", "6075;1300-1400;;;DW;;;;;;", At(Monday, 13, 20), Broadcast{At(Monday, 13), At(Monday, 14)}},
        {"daily, over today: tomorrow's", "6075;1300-1400;;;DW;;;;;;", At(Monday, 14),
         Broadcast{At(Monday + days(1), 13), At(Monday + days(1), 14)}},
        {"across midnight, from Monday's start", "9410;2300-0100;Mo;;BBC;;;;;;", At(Monday, 20),
         Broadcast{At(Monday, 23), At(Monday + days(1), 1)}},
        {"across midnight, on since Monday", "9410;2300-0100;Mo;;BBC;;;;;;", At(Monday + days(1), 0, 30),
         Broadcast{At(Monday, 23), At(Monday + days(1), 1)}},
        {"across midnight, next Monday once over", "9410;2300-0100;Mo;;BBC;;;;;;", At(Monday + days(1), 1),
         Broadcast{At(Monday + days(7), 23), At(Monday + days(8), 1)}},
        {"weekend only, asked on Monday", "5000;0800-0900;Sa,Su;;Net;;;;;;", At(Monday, 12),
         Broadcast{At(Monday + days(5), 8), At(Monday + days(5), 9)}},
        {"from a later start date", "7000;1000-1100;;;Season;;;;;1502;", At(Monday, 12),
         Broadcast{At(sys_days(2026y / February / 15), 10), At(sys_days(2026y / February / 15), 11)}},
        {"days it cannot read: the next by time", "7000;1000-1100;irr;;Maybe;;;;;;", At(Monday, 12),
         Broadcast{At(Monday + days(1), 10), At(Monday + days(1), 11)}},
        {"round the clock: the day under way", "7000;0000-2400;;;All day;;;;;;", At(Monday, 12),
         Broadcast{At(Monday, 0), At(Monday + days(1), 0)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto next = NextBroadcast(Entry(c.line), c.now);
        // Stops the test on a mismatch, so that the check of `next` below also covers reading
        // c.next.
        ASSERT_EQ(next.has_value(), c.next.has_value());
        if (next) {
            // Compared as text, so that a failure shows both times as dates.
            EXPECT_EQ(FormatUtc(next->start), FormatUtc(c.next->start));
            EXPECT_EQ(FormatUtc(next->end), FormatUtc(c.next->end));
        }
    }
}

TEST(RecordingPlan, FileNamesAndTagsSayStationFrequencyAndUtcTime)
{
    // Two minutes and seven seconds after the planned start, to show that names use the time the
    // recording began: 1302Z, with the seconds left out.
    const sys_seconds began = At(Monday, 13, 2) + seconds(7);
    // Characters unfit for a file name are dropped and a run of blanks becomes one underscore. If
    // nothing remains, as with "../..", the hyphen before the station goes too. In the long name
    // 41 one-byte letters and 19 two-byte ones make 79 bytes; one more would make 81, so it stops
    // below the limit of 80.
    const struct {
        std::string station;
        RecordingFormat format;
        const char* name;
    } cases[] = {
        {"Deutsche Welle", RecordingFormat::Flac, "VarnoxSDR-20260105-1302Z-6075kHz-Deutsche_Welle.flac"},
        {"", RecordingFormat::OggVorbis, "VarnoxSDR-20260105-1302Z-6075kHz.ogg"},
        {"AC/DC: \"live\"  *now*?", RecordingFormat::IqWav, "VarnoxSDR-20260105-1302Z-6075kHz-ACDC_live_now-IQ.wav"},
        {"../..", RecordingFormat::Flac, "VarnoxSDR-20260105-1302Z-6075kHz.flac"},
        {"Радио России", RecordingFormat::Flac, "VarnoxSDR-20260105-1302Z-6075kHz-Радио_России.flac"},
        // 80 bytes at most, not cut inside a character (each of these is two bytes).
        {std::string(41, 'x') + "\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9",
         RecordingFormat::Flac,
         "VarnoxSDR-20260105-1302Z-6075kHz-xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9.flac"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.station);
        RecordingPlan plan = Plan(At(Monday, 13), At(Monday, 14), 6075, c.station);
        plan.format = c.format;
        EXPECT_EQ(RecordingFileName(plan, began), c.name);
    }

    RecordingPlan plan = Plan(At(Monday, 23, 30), At(Monday + days(1), 0, 30), 9410.5, "BBC");
    plan.mode = Mode::Usb;
    // Began a minute after the planned start, which tells the two times apart: title and date
    // carry 23:31, while the comment gives the planned 23:30 to 00:30 with both dates, as it
    // crosses midnight.
    const RecordingTags tags = TagsFor(plan, At(Monday, 23, 31));
    EXPECT_EQ(tags.title, "BBC, 9410.5 kHz, 2026-01-05 23:31 UTC");
    EXPECT_EQ(tags.artist, "BBC");
    EXPECT_EQ(tags.comment, "9410.5 kHz, USB, planned 2026-01-05 23:30 to 2026-01-06 00:30 UTC, recorded with VarnoxSDR");
    EXPECT_EQ(tags.date, "2026-01-05T23:31:00Z");
    plan.station.clear();
    EXPECT_EQ(TagsFor(plan, began).artist, "9410.5 kHz") << "no name: the frequency";
}

TEST(RecordingPlan, TheModeIsOneTheRemarksName)
{
    // A mode counts only as a whole word in capitals; brackets and commas may stand next to it. So
    // "[LSB] net" gives LSB, while "USBstick", "usb" and remarks that name none of the modes fall
    // back to AM.
    const struct {
        const char* remarks;
        Mode mode;
    } cases[] = {
        {"", Mode::Am}, {"USB", Mode::Usb}, {"[LSB] net", Mode::Lsb}, {"via Nauen, CW", Mode::Cw},
        {"USBstick", Mode::Am}, {"usb", Mode::Am}, {"DRM", Mode::Am},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.remarks);
        EXPECT_EQ(ModeInRemarks(c.remarks), c.mode);
    }
}

}  // namespace
}  // namespace varnox
