/*
 * Reads a file of planned recordings into lines, adds or removes plans and gives the file's bytes
 * back. A line keeps its own bytes and line end beside the plan parsed from a decoded copy, so
 * rewriting the file does not depend on whether a line could be understood. FormatPlanLine and
 * ParsePlanLine are two halves of one layout and must change together: Add() writes a line with
 * the first and takes its plan from the second.
 */
#include "stations/RecordingBook.h"

#include <charconv>
#include <cmath>

#include "stations/MemoryBook.h"
#include "stations/TextEncoding.h"
#include "stations/TextLines.h"

namespace varnox {

namespace {

constexpr std::size_t FieldsBeforeStation = 6;

// The result points into the caller's text and must not outlive it.
std::string_view Trimmed(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

std::optional<double> Khz(std::string_view text)
{
    double value = 0;
    const char* end = text.data() + text.size();
    // from_chars reads a dot whatever the locale, and the fixed format takes no exponent. It stops
    // at the first character that does not fit, so "6075 kHz" is refused by the test for the end;
    // "inf" and "nan" do parse and need isfinite.
    const auto [stop, error] = std::from_chars(text.data(), end, value, std::chars_format::fixed);
    if (error != std::errc() || stop != end || !std::isfinite(value) || value <= 0)
        return std::nullopt;
    return std::round(value * 1000) / 1000;
}

const char* WhatText(RecordingFormat format) { return RecordsIq(format) ? "iq" : "audio"; }

const char* FormatText(RecordingFormat format)
{
    switch (format) {
    case RecordingFormat::Flac: return "flac";
    case RecordingFormat::OggVorbis: return "ogg";
    case RecordingFormat::IqWav: return "wav";
    }
    return "";
}

// The names must match in lower case, as WhatText and FormatText write them.
std::optional<RecordingFormat> FormatFrom(std::string_view what, std::string_view format)
{
    if (what == "audio" && format == "flac")
        return RecordingFormat::Flac;
    if (what == "audio" && format == "ogg")
        return RecordingFormat::OggVorbis;
    if (what == "iq" && format == "wav")
        return RecordingFormat::IqWav;
    return std::nullopt;
}

// The layout has no quoting: a line break in a name would split the line.
std::string CleanStation(const std::string& name)
{
    std::string clean;
    for (const char c : name)
        clean += c == ';' ? ',' : (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) ? ' ' : c;
    return clean;
}

}  // namespace

std::string FormatPlanLine(const RecordingPlan& plan)
{
    // Cleaning comes before trimming: a line break at the name's end turns into a blank, which
    // Trimmed then takes off. The copy into a string is made while CleanStation's temporary still
    // lives.
    return FormatUtc(plan.start) + ";" + FormatUtc(plan.end) + ";" + FormatKhz(plan.kHz) + ";" +
           std::string(ModeName(plan.mode)) + ";" + WhatText(plan.format) + ";" + FormatText(plan.format) + ";" +
           std::string(Trimmed(CleanStation(plan.station)));
}

std::optional<RecordingPlan> ParsePlanLine(std::string_view line)
{
    std::string_view fields[FieldsBeforeStation];
    std::size_t begin = 0;
    for (std::string_view& field : fields) {
        // Six semicolons are required, the last of them before the station, which may itself be
        // empty.
        const std::size_t semicolon = line.find(';', begin);
        if (semicolon == std::string_view::npos)
            return std::nullopt;
        field = Trimmed(line.substr(begin, semicolon - begin));
        begin = semicolon + 1;
    }
    RecordingPlan plan;
    const auto start = ParseUtc(fields[0]);
    const auto end = ParseUtc(fields[1]);
    const auto kHz = Khz(fields[2]);
    const auto mode = ModeFromName(fields[3]);
    const auto format = FormatFrom(fields[4], fields[5]);
    // The tests for start and end come first, so that neither is dereferenced when empty.
    if (!start || !end || *end <= *start || !kHz || !mode || !format)
        return std::nullopt;
    plan.start = *start;
    plan.end = *end;
    plan.kHz = *kHz;
    plan.mode = *mode;
    plan.format = *format;
    // After a closing semicolon begin equals the line's length, for which substr gives an empty
    // text.
    plan.station = std::string(Trimmed(line.substr(begin)));
    return plan;
}

RecordingBook RecordingBook::FromBytes(std::string_view bytes)
{
    RecordingBook book;
    if (bytes.substr(0, 3) == Utf8ByteOrderMark) {
        book.marked_ = true;
        bytes.remove_prefix(3);
    }
    ForEachLine(bytes, [&](std::size_t number, std::string_view text, std::string_view end) {
        Line line;
        line.bytes = text;
        line.end = end;
        // Only the parsing sees the decoded text; line.bytes stays in the file's encoding.
        const std::string decoded = DecodeLine(line.bytes);
        line.plan = ParsePlanLine(decoded);
        // Blank lines and the exact header are not reported as unread; a header worded differently
        // is.
        if (!line.plan && Trimmed(decoded) != "" && decoded != RecordingHeader) {
            // True for the first unread line alone, so firstLine stays while the count goes on.
            if (book.unread_.count++ == 0)
                book.unread_.firstLine = number;
        }
        book.lines_.push_back(std::move(line));
    });
    return book;
}

std::vector<RecordingPlan> RecordingBook::Plans() const
{
    std::vector<RecordingPlan> plans;
    for (const Line& line : lines_)
        if (line.plan)
            plans.push_back(*line.plan);
    return plans;
}

RecordingPlan RecordingBook::Add(const RecordingPlan& plan)
{
    // Used when no line in the book has an end to copy.
    std::string end = "\n";
    for (const Line& line : lines_)
        if (!line.end.empty()) {
            end = line.end;
            break;
        }
    // From here on the book has at least one line, which the calls to back() need.
    if (lines_.empty())
        lines_.push_back({std::string(RecordingHeader), end, std::nullopt});
    // A last line without its end gets one before the new line follows it.
    if (lines_.back().end.empty())
        lines_.back().end = end;
    Line line;
    line.bytes = FormatPlanLine(plan);
    line.end = end;
    // As the file says it, so the book is what a reading of it would give.
    line.plan = ParsePlanLine(line.bytes);
    lines_.push_back(std::move(line));
    return *lines_.back().plan;
}

bool RecordingBook::Remove(const RecordingPlan& plan)
{
    // The comparison is with plans as read from their lines, so pass one from Plans() or the one
    // Add() returned: a station given to Add() as "A;B" is held as "A,B". Lines without a plan are
    // passed over.
    for (auto it = lines_.begin(); it != lines_.end(); ++it)
        if (it->plan && *it->plan == plan) {
            // Erasing invalidates the iterator, so the loop must end here.
            lines_.erase(it);
            return true;
        }
    return false;
}

std::string RecordingBook::Bytes() const
{
    // FromBytes took the mark off before splitting the lines, so it is put back here once, ahead
    // of them.
    std::string bytes = marked_ ? std::string(Utf8ByteOrderMark) : std::string();
    for (const Line& line : lines_)
        bytes += line.bytes + line.end;
    return bytes;
}

}  // namespace varnox
