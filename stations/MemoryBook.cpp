#include "stations/MemoryBook.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "stations/TextEncoding.h"
#include "stations/TextLines.h"

namespace varnox {

namespace {

// Counted from 0: in "7050;0000-2400;;;Name" the name is field 4.
constexpr std::size_t StationField = 4;

// The layout has no quoting: a ';' would split the name, a line break the entry.
std::string CleanName(const std::string& name)
{
    std::string clean;
    // Bytes from 0x80 up pass unchanged, so UTF-8 letters stay whole. "A;B" becomes "A,B".
    for (const char c : name) {
        if (c == ';')
            clean += ',';
        else if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            clean += ' ';
        else
            clean += c;
    }
    return clean;
}

// The line with its station field replaced, every other field as it stood.
std::string WithStation(const std::string& line, const std::string& name)
{
    // Steps past four ';' to the name. The line must have that many: a failed find plus 1 wraps to
    // 0 and would start over.
    std::size_t begin = 0;
    for (std::size_t field = 0; field < StationField; ++field)
        begin = line.find(';', begin) + 1;
    const std::size_t end = line.find(';', begin);
    // "7050;0000-2400;;;Old;x" with "New" gives "7050;0000-2400;;;New;x"; without a later ';' the
    // name ends the line.
    return line.substr(0, begin) + name + (end == std::string::npos ? std::string() : line.substr(end));
}

}  // namespace

std::string FormatKhz(double kHz)
{
    // to_chars, not printf: the C library's decimal point is the user's locale's once Qt has
    // set it, and "6075,3" is no frequency in a schedule. 309 digits hold the largest double.
    char text[320];
    const auto written = std::to_chars(text, text + sizeof text, std::round(kHz * 1000) / 1000,
                                       std::chars_format::fixed, 3);
    std::string s(text, written.ptr);
    while (s.back() == '0')
        s.pop_back();
    if (s.back() == '.')
        s.pop_back();
    return s;
}

MemoryBook MemoryBook::FromBytes(std::string_view bytes)
{
    MemoryBook book;
    if (bytes.substr(0, 3) == Utf8ByteOrderMark) {
        book.marked_ = true;
        bytes.remove_prefix(3);
    }
    ForEachLine(bytes, [&](std::size_t number, std::string_view lineBytes, std::string_view end) {
        Line line;
        line.bytes = lineBytes;
        line.end = end;
        const std::string text = DecodeLine(line.bytes);
        if (const auto entry = ParseScheduleLine(text, 0, text.size())) {
            line.isMemory = true;
            line.id = book.nextId_++;
            line.kHz = entry->kHz;
            line.name = text.substr(entry->station.offset, entry->station.size);
        } else if (text.find_first_not_of(" \t") != std::string::npos && !IsScheduleHeader(text)) {
            if (book.unread_.count++ == 0)
                book.unread_.firstLine = number;
        }
        book.lines_.push_back(std::move(line));
    });
    return book;
}

std::vector<Memory> MemoryBook::Memories() const
{
    std::vector<Memory> memories;
    for (const Line& line : lines_)
        if (line.isMemory)
            memories.push_back({line.id, line.kHz, line.name, line.bytes});
    return memories;
}

std::size_t MemoryBook::Find(const Memory& memory) const
{
    for (const Line& line : lines_)
        if (line.isMemory && line.bytes == memory.line)
            return line.id;
    return 0;
}

std::string MemoryBook::NewLineEnd() const
{
    // New lines follow the first line end in the file, so a file with CRLF goes on with CRLF.
    for (const Line& line : lines_)
        if (!line.end.empty())
            return line.end;
    return "\n";
}

std::size_t MemoryBook::Insert(Line line, std::size_t position)
{
    position = std::min(position, lines_.size());
    const std::string end = NewLineEnd();
    // A last line without its end gets one before anything follows it; a line without one
    // goes only last.
    if (position == lines_.size() && !lines_.empty() && lines_.back().end.empty())
        lines_.back().end = end;
    if (line.end.empty() && position < lines_.size())
        line.end = end;
    line.isMemory = true;
    line.id = nextId_++;
    lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(position), std::move(line));
    return lines_[position].id;
}

std::size_t MemoryBook::Add(double kHz, const std::string& name)
{
    const std::string end = NewLineEnd();
    if (lines_.empty()) {
        Line header;
        header.bytes = ScheduleHeader;
        header.end = end;
        lines_.push_back(std::move(header));
    }
    Line line;
    // As the file says it, so the book is what a reading of it would give.
    line.kHz = std::round(kHz * 1000) / 1000;
    line.name = CleanName(name);
    line.bytes = FormatKhz(kHz) + ";0000-2400;;;" + line.name + ";;;;;;;";
    line.end = end;
    return Insert(std::move(line), lines_.size());
}

bool MemoryBook::Rename(std::size_t id, const std::string& name)
{
    for (Line& line : lines_) {
        if (!line.isMemory || line.id != id)
            continue;
        line.name = CleanName(name);
        // Edited, the line is the user's new text: written in UTF-8.
        line.bytes = WithStation(DecodeLine(line.bytes), line.name);
        return true;
    }
    return false;
}

bool MemoryBook::Remove(std::size_t id, RemovedMemory* removed)
{
    for (auto it = lines_.begin(); it != lines_.end(); ++it) {
        if (it->isMemory && it->id == id) {
            if (removed != nullptr)
                *removed = {it->bytes, static_cast<std::size_t>(it - lines_.begin()), it->end};
            lines_.erase(it);
            return true;
        }
    }
    return false;
}

std::size_t MemoryBook::Restore(const RemovedMemory& removed)
{
    const std::string text = DecodeLine(removed.line);
    const auto entry = ParseScheduleLine(text, 0, text.size());
    if (!entry)
        return 0;
    Line line;
    line.bytes = removed.line;
    line.end = removed.end;
    line.kHz = entry->kHz;
    line.name = text.substr(entry->station.offset, entry->station.size);
    // No header put before it: the file it came from had none ahead of it, or has it still.
    return Insert(std::move(line), removed.position);
}

std::string MemoryBook::Bytes() const
{
    std::string bytes = marked_ ? std::string(Utf8ByteOrderMark) : std::string();
    for (const Line& line : lines_)
        bytes += line.bytes + line.end;
    return bytes;
}

}  // namespace varnox
