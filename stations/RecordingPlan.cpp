/*
 * Turns a recording plan into timestamps, a file name, tags and a description, and reads
 * timestamps and a mode back out of text. Times to be written pass through CivilOf, which splits
 * an instant into UTC date and clock, and Printed, which pads the numbers with zeros. FormatUtc
 * and ParseUtc share one layout and must change together. The file name and the tags take the
 * moment recording began as well as the plan, since the two times may differ. No state is kept
 * between calls.
 */
#include "stations/RecordingPlan.h"

#include <cstdio>

#include "stations/MemoryBook.h"

namespace varnox {

namespace {

using namespace std::chrono;

bool IsWordCharacter(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

struct Civil {
    int year, month, day, hour, minute, second;
};

Civil CivilOf(sys_seconds time)
{
    // floor goes towards the past, so the clock part is never negative: one second before 1970 is
    // 23:59:59 on 31 December 1969.
    const sys_days day = floor<days>(time);
    const year_month_day date(day);
    const hh_mm_ss clock(time - day);
    return {static_cast<int>(date.year()), static_cast<int>(unsigned(date.month())),
            static_cast<int>(unsigned(date.day())), static_cast<int>(clock.hours().count()),
            static_cast<int>(clock.minutes().count()), static_cast<int>(clock.seconds().count())};
}

std::string Printed(const char* format, auto... values)
{
    // Longer text would be cut at 63 characters; the longest made here, the start of a file name,
    // has 25 with a four-digit year.
    char text[64];
    std::snprintf(text, sizeof text, format, values...);
    return text;
}

std::string DateText(const Civil& c) { return Printed("%04d-%02d-%02d", c.year, c.month, c.day); }
std::string ClockText(const Civil& c) { return Printed("%02d:%02d", c.hour, c.minute); }

// Digits only, exactly `count` of them.
std::optional<int> Digits(std::string_view text, std::size_t at, std::size_t count)
{
    if (at + count > text.size())
        return std::nullopt;
    int value = 0;
    for (std::size_t i = at; i < at + count; ++i) {
        if (text[i] < '0' || text[i] > '9')
            return std::nullopt;
        value = value * 10 + (text[i] - '0');
    }
    return value;
}

// The station as a piece of a file name: what a shell, another file system or a player's
// list trips on is left out, blanks become one '_'.
std::string FileNamePart(std::string_view station)
{
    constexpr std::size_t Longest = 80;
    std::string part;
    for (const char c : station) {
        const auto byte = static_cast<unsigned char>(c);
        const bool blank = c == ' ' || c == '\t' || c == '_';
        if (blank) {
            // Runs of blanks give one '_', also when a dropped character stood between them:
            // "Radio 1 / Live" becomes "Radio_1_Live". Leading blanks give none.
            if (!part.empty() && part.back() != '_')
                part += '_';
            continue;
        }
        if (byte < 0x20 || byte == 0x7F || std::string_view("/\\:*?\"<>|;'`$&").find(c) != std::string_view::npos)
            continue;
        part += c;
    }
    // Not cut inside a character: a UTF-8 continuation byte is 10xxxxxx.
    if (part.size() > Longest) {
        // The limit counts bytes. With a two-byte "Ö" at 79 and 80, the byte at 80 is a
        // continuation, so the cut moves to 79 and the letter goes whole.
        std::size_t cut = Longest;
        while (cut > 0 && (static_cast<unsigned char>(part[cut]) & 0xC0) == 0x80)
            --cut;
        part.resize(cut);
    }
    // Done after the cut, which can itself leave a '_' or '.' at the end.
    while (!part.empty() && (part.back() == '_' || part.back() == '.'))
        part.pop_back();
    // A name may not begin with dots: it would hide the file, or be "..".
    while (!part.empty() && (part.front() == '.' || part.front() == '_'))
        part.erase(0, 1);
    return part;
}

const char* Extension(RecordingFormat format)
{
    switch (format) {
    case RecordingFormat::Flac: return ".flac";
    case RecordingFormat::OggVorbis: return ".ogg";
    case RecordingFormat::IqWav: return "-IQ.wav";
    }
    return "";
}

std::string KhzText(double kHz) { return FormatKhz(kHz) + " kHz"; }

// "2026-01-05 13:00 to 14:00 UTC", the end's date too where it falls on another day.
std::string WhenText(const RecordingPlan& plan)
{
    const Civil from = CivilOf(plan.start);
    const Civil to = CivilOf(plan.end);
    // Days are UTC days, and an end at midnight belongs to the next one: "2026-01-05 23:00 to
    // 2026-01-06 00:00 UTC".
    const bool sameDay = floor<days>(plan.start) == floor<days>(plan.end);
    return DateText(from) + " " + ClockText(from) + " to " + (sameDay ? std::string() : DateText(to) + " ") +
           ClockText(to) + " UTC";
}

}  // namespace

// Tries the remarks word by word, a word being a run of ASCII letters and digits, and the first
// that ModeFromName knows wins: "USB/LSB" is tried as "USB", then as "LSB". AM is the answer when
// no word is a mode.
Mode ModeInRemarks(std::string_view remarks)
{
    std::size_t i = 0;
    while (i < remarks.size()) {
        while (i < remarks.size() && !IsWordCharacter(remarks[i]))
            ++i;
        std::size_t end = i;
        while (end < remarks.size() && IsWordCharacter(remarks[end]))
            ++end;
        if (const std::optional<Mode> mode = ModeFromName(remarks.substr(i, end - i)))
            return *mode;
        // Past the word just tried, or at the end of the text, so each round moves on.
        i = end;
    }
    return Mode::Am;
}

std::string FormatUtc(sys_seconds time)
{
    const Civil c = CivilOf(time);
    return DateText(c) + Printed("T%02d:%02d:%02dZ", c.hour, c.minute, c.second);
}

std::optional<sys_seconds> ParseUtc(std::string_view text)
{
    // 2026-01-05T13:00:00Z
    if (text.size() != 20 || text[4] != '-' || text[7] != '-' || text[10] != 'T' || text[13] != ':' ||
        text[16] != ':' || text[19] != 'Z')
        return std::nullopt;
    const auto year = Digits(text, 0, 4);
    const auto month = Digits(text, 5, 2);
    const auto day = Digits(text, 8, 2);
    const auto hour = Digits(text, 11, 2);
    const auto minute = Digits(text, 14, 2);
    const auto second = Digits(text, 17, 2);
    // A second of 60 is refused too: sys_seconds counts no leap seconds.
    if (!year || !month || !day || !hour || !minute || !second || *hour > 23 || *minute > 59 || *second > 59)
        return std::nullopt;
    const year_month_day date{std::chrono::year(*year), std::chrono::month(static_cast<unsigned>(*month)),
                              std::chrono::day(static_cast<unsigned>(*day))};
    // Without this test 2026-02-30 would pass as 2 March, because sys_days carries surplus days
    // into the next month.
    if (!date.ok())
        return std::nullopt;
    return sys_days(date) + hours(*hour) + minutes(*minute) + seconds(*second);
}

std::string RecordingFileName(const RecordingPlan& plan, sys_seconds began)
{
    const Civil c = CivilOf(began);
    // The time has no colons, which some file systems refuse: 13:00 on 5 January 2026 at 6075 kHz
    // gives "20260105-1300Z-6075kHz" after the prefix. Seconds are left out, so recordings of one
    // plan begun in the same minute get the same name.
    std::string name = Printed("VarnoxSDR-%04d%02d%02d-%02d%02dZ-", c.year, c.month, c.day, c.hour, c.minute) +
                       FormatKhz(plan.kHz) + "kHz";
    // A station such as "..." has nothing left after cleaning and adds no dash either.
    if (const std::string station = FileNamePart(plan.station); !station.empty())
        name += "-" + station;
    return name + Extension(plan.format);
}

RecordingTags TagsFor(const RecordingPlan& plan, sys_seconds began)
{
    const Civil at = CivilOf(began);
    const std::string frequency = KhzText(plan.kHz);
    RecordingTags tags;
    // Title and date give the actual beginning; the planned times stand in the comment.
    tags.title = (plan.station.empty() ? std::string() : plan.station + ", ") + frequency + ", " + DateText(at) + " " +
                 ClockText(at) + " UTC";
    // Never left empty: without a station the frequency stands in.
    tags.artist = plan.station.empty() ? frequency : plan.station;
    tags.comment = frequency + ", " + std::string(ModeName(plan.mode)) + ", planned " + WhenText(plan) +
                   ", recorded with VarnoxSDR";
    tags.date = FormatUtc(began);
    return tags;
}

std::string Describe(const RecordingPlan& plan)
{
    // For example "Deutsche Welle, 6075 kHz, 2026-01-05 13:00 to 14:00 UTC"; without a station it
    // begins at the frequency.
    return (plan.station.empty() ? std::string() : plan.station + ", ") + KhzText(plan.kHz) + ", " + WhenText(plan);
}

}  // namespace varnox
