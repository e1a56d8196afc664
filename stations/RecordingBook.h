// The planned recordings as the user's file holds them: one plan a line, every line nobody
// changed kept byte for byte, lines the program cannot read among them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "stations/RecordingPlan.h"
#include "stations/ScheduleParser.h"

namespace varnox {

// The file's first line, written into a new file; it names the fields.
inline constexpr std::string_view RecordingHeader = "Start (UTC);End (UTC);kHz;Mode;Record;Format;Station";

// "2026-01-05T13:00:00Z;2026-01-05T14:00:00Z;6075;AM;audio;flac;Deutsche Welle". The
// station is the rest of the line, so that a name with a ';' typed by hand reads whole.
std::string FormatPlanLine(const RecordingPlan& plan);
// Nothing for a line that is no plan: a header, a comment, a field that does not read, an
// end not after the start, an unknown mode, I/Q in anything but WAV, audio in WAV.
std::optional<RecordingPlan> ParsePlanLine(std::string_view line);

class RecordingBook {
public:
    // Each line read on its own, as UTF-8 where it is valid UTF-8, otherwise as
    // Windows-1252; line ends (LF, CR LF, CR) and a byte-order mark kept.
    static RecordingBook FromBytes(std::string_view bytes);

    // In the file's order.
    std::vector<RecordingPlan> Plans() const;
    // Returns the plan as its line reads back: kHz to the Hz, a ';' in the station a ','.
    RecordingPlan Add(const RecordingPlan& plan);
    // The first line holding this plan goes; false when there is none (gone meanwhile).
    bool Remove(const RecordingPlan& plan);

    const UnreadLines& Unread() const { return unread_; }
    // Every line in its order with its own line end; new lines end as the file's first line
    // does. A new file begins with the header.
    std::string Bytes() const;

private:
    struct Line {
        std::string bytes;  // without the line end
        std::string end;
        std::optional<RecordingPlan> plan;
    };
    bool marked_ = false;  // the file begins with a UTF-8 byte-order mark
    std::vector<Line> lines_;
    UnreadLines unread_;
};

}  // namespace varnox
