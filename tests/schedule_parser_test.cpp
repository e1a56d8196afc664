// Schedule lines in EiBi's layout: every field form, and the lines that are no entry.
#include <gtest/gtest.h>

#include <string>

#include "stations/ScheduleParser.h"

namespace varnox {
namespace {

// Single lines go through ParseScheduleLine, whole texts through ParseSchedule. An entry holds
// parsed numbers next to spans, an offset and a size into the text it came from, so its words can
// only be read together with that text. This struct lists what one line should give, with "" for a
// field that is empty or left out. A line that is no entry yields nothing, and ParseSchedule
// counts such lines but passes over the header and blank ones.
struct Fields {
    double kHz;
    // Minutes from midnight, with 2400 as 1440. 2300-0100 gives 1380 and 60, so a stop below the
    // start means a broadcast running past midnight.
    int start, stop;
    // Monday is bit 0 and Sunday bit 6: Mo-Fr is 0x1F and Sa,Su is 0x60.
    std::uint8_t dayMask;
    // False when the day field has text that names no weekdays, such as irr or 1280. The mask is
    // then all seven days, and the text itself is kept.
    bool daysKnown;
    // Day of the year counted with a 29 February, or 0 where no date is given. 2803 is 31 + 29 +
    // 28 = 88, and 3112 is 366.
    int startDay, stopDay;
    const char* days;
    const char* itu;
    const char* station;
    const char* language;
    const char* target;
    const char* remarks;
    const char* persistence;
    // The stop field as written, with any note behind the date.
    const char* stopText;
};

TEST(ScheduleLine, EveryFieldForm)
{
    struct Case {
        const char* line;
        Fields want;
    };
    // Days come as lists, ranges, runs of names or digits. Fr-Mo wraps over the weekend: 16 + 32 +
    // 64 + 1 = 0x71. 1245 is 1 + 2 + 8 + 16 = 0x1B. A note after the stop date leaves the date
    // readable, so "3103 (irr)" is day 91, and [Ram] alone gives 0; neither makes the days
    // unknown. Fields after the station may be missing.
    const Case cases[] = {
        {"6075;0000-2400;;D;DW;G;Eu;;1;;", {6075, 0, 1440, 0x7F, true, 0, 0, "", "D", "DW", "G", "Eu", "", "1", ""}},
        {"7350.5;2300-0100;Mo-Fr;E;R.Nacional de España;S;Eu;n;1;2910;2803",
         {7350.5, 1380, 60, 0x1F, true, 303, 88, "Mo-Fr", "E", "R.Nacional de España", "S", "Eu", "n", "1", "2803"}},
        {"9410;0400-0500;Sa,Su;G;BBC;E;WAf;;1;;", {9410, 240, 300, 0x60, true, 0, 0, "Sa,Su", "G", "BBC", "E", "WAf", "", "1", ""}},
        {"9410;0400-0500;MoWeFr;G;BBC", {9410, 240, 300, 0x15, true, 0, 0, "MoWeFr", "G", "BBC", "", "", "", "", ""}},
        {"9410;0400-0500;1245;G;BBC;;;", {9410, 240, 300, 0x1B, true, 0, 0, "1245", "G", "BBC", "", "", "", "", ""}},
        {"9410;0400-0500;Fr-Mo;G;BBC;;;", {9410, 240, 300, 0x71, true, 0, 0, "Fr-Mo", "G", "BBC", "", "", "", "", ""}},
        {"9410;0400-0500;Mo-We,Sa;G;BBC", {9410, 240, 300, 0x27, true, 0, 0, "Mo-We,Sa", "G", "BBC", "", "", "", "", ""}},
        {"153;1500-1600;irr;ROU;R Antena Satelor;R;Eu;s;1;;",
         {153, 900, 960, 0x7F, false, 0, 0, "irr", "ROU", "R Antena Satelor", "R", "Eu", "s", "1", ""}},
        {"153;1500-1600;alt;ROU;X", {153, 900, 960, 0x7F, false, 0, 0, "alt", "ROU", "X", "", "", "", "", ""}},
        {"153;1500-1600;Ram;ROU;X", {153, 900, 960, 0x7F, false, 0, 0, "Ram", "ROU", "X", "", "", "", "", ""}},
        {"153;1500-1600;1280;ROU;X", {153, 900, 960, 0x7F, false, 0, 0, "1280", "ROU", "X", "", "", "", "", ""}},
        {"153;1500-1600;tent;ROU;X;;;;;0101;3112[tent]",
         {153, 900, 960, 0x7F, false, 1, 366, "tent", "ROU", "X", "", "", "", "", "3112[tent]"}},
        {"3955;2100-2200;;G;Channel 292;E;Eu;;1;;3103 (irr)",
         {3955, 1260, 1320, 0x7F, true, 0, 91, "", "G", "Channel 292", "E", "Eu", "", "1", "3103 (irr)"}},
        {"3955;2100-2200;;G;Channel 292;E;Eu;;1;2902;[Ram]",
         {3955, 1260, 1320, 0x7F, true, 60, 0, "", "G", "Channel 292", "E", "Eu", "", "1", "[Ram]"}},
        {" 5000 ; 0000-0000 ; ; USA ; WWV ; ; ; ; ; ; ",
         {5000, 0, 0, 0x7F, true, 0, 0, "", "USA", "WWV", "", "", "", "", ""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const std::string text = c.line;
        const auto entry = ParseScheduleLine(text, 0, text.size());
        ASSERT_TRUE(entry.has_value());
        // Cuts a field out of the same string that was parsed; the offsets mean nothing in another
        // one.
        const auto field = [&](TextSpan span) { return text.substr(span.offset, span.size); };
        const Fields& w = c.want;
        EXPECT_EQ(entry->kHz, w.kHz);
        EXPECT_EQ(entry->startMinute, w.start);
        EXPECT_EQ(entry->stopMinute, w.stop);
        EXPECT_EQ(entry->days.mask, w.dayMask);
        EXPECT_EQ(entry->days.known, w.daysKnown);
        EXPECT_EQ(entry->startDay, w.startDay);
        EXPECT_EQ(entry->stopDay, w.stopDay);
        EXPECT_EQ(field(entry->dayText), w.days);
        EXPECT_EQ(field(entry->itu), w.itu);
        EXPECT_EQ(field(entry->station), w.station);
        EXPECT_EQ(field(entry->language), w.language);
        EXPECT_EQ(field(entry->target), w.target);
        EXPECT_EQ(field(entry->remarks), w.remarks);
        EXPECT_EQ(field(entry->persistence), w.persistence);
        EXPECT_EQ(field(entry->stop), w.stopText);
    }
}

TEST(ScheduleLine, WhatIsNoEntry)
{
    // The header is no entry here either; passing over it in silence is left to ParseSchedule. A
    // number must fill its whole field, so 6075kHz and 1e4 are refused instead of being read as
    // 6075 and 1. One bad date spoils the line even when the rest is sound.
    const char* lines[] = {
        "kHz:75;Time(UTC):93;Days:59;ITU:49;Station:201;Lng:49;Target:62;Remarks:135;P:35;Start:60;Stop:60;",
        "6075;0000-2400;;D",                 // cut off before the station
        "abc;0000-2400;;D;DW",               // frequency not a number
        "6075kHz;0000-2400;;D;DW",
        "-6075;0000-2400;;D;DW",
        "0;0000-2400;;D;DW",
        "1e4;0000-2400;;D;DW",
        "6075;0000-2500;;D;DW",              // no such hour
        "6075;0060-0100;;D;DW",              // no such minute
        "6075;2400-2410;;D;DW",
        "6075;000-2400;;D;DW",
        "6075;0000_2400;;D;DW",
        "6075;;;D;DW",
        "6075;0000-2400;;D;DW;G;Eu;;1;3202;",  // no 32 February
        "6075;0000-2400;;D;DW;G;Eu;;1;0113;",  // no 13th month
        "6075;0000-2400;;D;DW;G;Eu;;1;;31x3",
        "6075;0000-2400;;D;DW;G;Eu;;1;;3103[tent",
        "6075;0000-2400;;D;DW;G;Eu;;1;;;more",  // a twelfth field with something in it
    };
    for (const std::string line : lines) {
        SCOPED_TRACE(line);
        EXPECT_FALSE(ParseScheduleLine(line, 0, line.size()).has_value());
    }
}

TEST(ScheduleText, SkipsAndCountsWhatItCannotReadWithTheFirstLineNumber)
{
    const std::string text =
        "kHz:75;Time(UTC):93;Days:59;ITU:49;Station:201;Lng:49;Target:62;Remarks:135;P:35;Start:60;Stop:60;\r\n"
        "6075;0000-2400;;D;DW;G;Eu;;1;;\r\n"
        "\r\n"
        "garbage\r\n"
        "9410;0400-0500;Sa,Su;G;BBC;E;WAf;;1;;\r\n"
        "9410;0400-0500;Sa,Su;G\r\n"
        "   \n"
        "7350;2500-0100;;E;REE\n"
        "5000;0000-2400;;USA;WWV";  // no line break at the end
    const Schedule schedule = ParseSchedule(text);
    // The entries are indexed below, so a wrong count has to end the test here.
    ASSERT_EQ(schedule.entries.size(), 3u);
    EXPECT_EQ(schedule.Field(schedule.entries[0].station), "DW");
    EXPECT_EQ(schedule.entries[0].line, 2u);
    EXPECT_EQ(schedule.Field(schedule.entries[1].persistence), "1");  // no '\r' left on a field
    EXPECT_EQ(schedule.entries[1].line, 5u);
    EXPECT_EQ(schedule.Field(schedule.entries[2].station), "WWV");
    EXPECT_EQ(schedule.entries[2].line, 9u);
    EXPECT_EQ(schedule.unread.count, 3u);
    EXPECT_EQ(schedule.unread.firstLine, 4u);
    EXPECT_EQ(schedule.unread.Text(), "3 lines not read, first at line 4");

    // There is no header here, and the first line is still read as an entry. The wording changes
    // with the count: one line has its own form, and none gives an empty text.
    EXPECT_EQ(ParseSchedule("6075;0000-2400;;D;DW\nx\n").unread.Text(), "1 line not read, at line 2");
    EXPECT_EQ(ParseSchedule("6075;0000-2400;;D;DW\n").unread.Text(), "");
    EXPECT_TRUE(ParseSchedule("").entries.empty());
}

}  // namespace
}  // namespace varnox
