// A recording planned at a time: what is recorded, from when to when (UTC), and the name and
// tags its file gets.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "demod/Mode.h"

namespace varnox {

// The demodulated audio, compressed (FLAC loses nothing, Ogg Vorbis loses a little for a far
// smaller file), or the I/Q as it comes from the receiver, as Record I/Q writes it.
enum class RecordingFormat { Flac, OggVorbis, IqWav };

inline constexpr bool RecordsIq(RecordingFormat format) { return format == RecordingFormat::IqWav; }

struct RecordingPlan {
    std::chrono::sys_seconds start{};  // UTC
    std::chrono::sys_seconds end{};    // after the start
    double kHz = 0;                    // to the Hz
    Mode mode = Mode::Am;
    std::string station;               // UTF-8; may be empty
    RecordingFormat format = RecordingFormat::Flac;
    bool operator==(const RecordingPlan&) const = default;
};

// The mode a schedule's or memory's Remarks name as a word of their own ("USB", "LSB",
// "CW"...), as hamlib names them; AM where they name none: a schedule lists broadcasts.
Mode ModeInRemarks(std::string_view remarks);

// "2026-01-05T13:00:00Z", and back; nothing for any other text.
std::string FormatUtc(std::chrono::sys_seconds time);
std::optional<std::chrono::sys_seconds> ParseUtc(std::string_view text);

// "VarnoxSDR-20260105-1300Z-6075kHz-Deutsche_Welle.flac": the UTC time it began, the
// frequency and the station (blanks as '_', characters a file name or a shell trips on
// left out, at most 80 bytes of it), so recordings sort by time and say what they hold.
std::string RecordingFileName(const RecordingPlan& plan, std::chrono::sys_seconds began);

// What the file's tags say, as FLAC's and Ogg's comments hold them.
struct RecordingTags {
    std::string title;    // "Deutsche Welle, 6075 kHz, 2026-01-05 13:00 UTC"
    std::string artist;   // the station, or the frequency where it has no name
    std::string comment;  // the frequency, the mode and the planned times
    std::string date;     // when it began, as FormatUtc writes it
};
RecordingTags TagsFor(const RecordingPlan& plan, std::chrono::sys_seconds began);

// "Deutsche Welle, 6075 kHz, 2026-01-05 13:00 to 14:00 UTC" (the end's date too where it
// falls on another day), for the user's messages.
std::string Describe(const RecordingPlan& plan);

}  // namespace varnox
