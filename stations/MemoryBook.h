// The user's memories: a schedule file of their own, every line nobody edited kept byte for byte.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "stations/ScheduleParser.h"

namespace varnox {

struct Memory {
    std::size_t id = 0;  // stays with the memory while the book lives
    double kHz = 0;
    std::string name;    // UTF-8, whatever the line's own encoding
    std::string line;    // the line's bytes as in the file (without a byte-order mark before
                         // it): finds it again in a newer reading
};

// A deleted memory, enough to put it back where it was as it was.
struct RemovedMemory {
    std::string line;
    std::size_t position = 0;  // index of its line in the book
    std::string end;           // its line end
};

class MemoryBook {
public:
    // From the file's bytes. Each line is read on its own: as UTF-8 where it is valid UTF-8,
    // otherwise as Windows-1252. Lines that are no entry (a header, comments, lines of a
    // newer layout) are kept as they stand, line ends (LF, CR LF, CR) included. A UTF-8
    // byte-order mark is the file's, not its first line's: it stays at the file's start
    // whichever line is first.
    static MemoryBook FromBytes(std::string_view bytes);

    std::vector<Memory> Memories() const;
    // The id of the memory whose line has the same bytes; 0 when there is none (changed or
    // deleted since it was read).
    std::size_t Find(const Memory& memory) const;
    std::size_t Add(double kHz, const std::string& name);
    // The renamed line is written anew in UTF-8; the others keep their bytes.
    bool Rename(std::size_t id, const std::string& name);
    bool Remove(std::size_t id, RemovedMemory* removed = nullptr);
    // A removed memory back at its place (at the end, when the book has grown shorter),
    // its bytes and line end as they were. 0, and nothing changed, when its line is no
    // entry this book can read.
    std::size_t Restore(const RemovedMemory& removed);

    const UnreadLines& Unread() const { return unread_; }

    // Every line in its order with its own line end; new lines end as the file's first line
    // does. A new file begins with EiBi's header.
    std::string Bytes() const;

private:
    struct Line {
        std::string bytes;  // without the line end
        std::string end;    // "\n", "\r\n", "\r", or empty for a last line without one
        bool isMemory = false;
        std::size_t id = 0;
        double kHz = 0;
        std::string name;
    };
    std::size_t Insert(Line line, std::size_t position);
    std::string NewLineEnd() const;

    bool marked_ = false;  // the file begins with a UTF-8 byte-order mark
    std::vector<Line> lines_;
    std::size_t nextId_ = 1;
    UnreadLines unread_;
};

// kHz as a schedule writes it: a dot whatever the locale, no more than three decimals (to
// the Hz), no trailing zeros.
std::string FormatKhz(double kHz);

}  // namespace varnox
