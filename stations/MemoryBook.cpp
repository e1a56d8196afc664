#include "stations/MemoryBook.h"

#include <cmath>
#include <cstdio>

#include "stations/AtomicFile.h"
#include "stations/ScheduleFile.h"
#include "stations/ScheduleParser.h"
#include "stations/TextEncoding.h"

namespace varnox {

namespace {

constexpr std::size_t StationField = 4;

// The layout has no quoting: a ';' would split the name, a line break the entry.
std::string CleanName(const std::string& name)
{
    std::string clean;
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
    std::size_t begin = 0;
    for (std::size_t field = 0; field < StationField; ++field)
        begin = line.find(';', begin) + 1;
    const std::size_t end = line.find(';', begin);
    return line.substr(0, begin) + name + (end == std::string::npos ? std::string() : line.substr(end));
}

}  // namespace

std::string FormatKhz(double kHz)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.3f", std::round(kHz * 1000) / 1000);
    std::string s = text;
    while (s.back() == '0')
        s.pop_back();
    if (s.back() == '.')
        s.pop_back();
    return s;
}

MemoryBook::Load MemoryBook::Read(const std::string& path)
{
    Load load;
    FileRead read = ReadUserFile(path);
    if (read.result == FileRead::Result::Missing)
        return load;
    if (read.result != FileRead::Result::Read) {
        load.error = read.error;
        return load;
    }
    const std::string text = DecodeScheduleText(read.bytes);
    load.book = FromText(text);
    load.unread = ParseSchedule(text).unread.Text();
    return load;
}

MemoryBook MemoryBook::FromText(const std::string& text)
{
    MemoryBook book;
    std::size_t begin = 0;
    while (begin < text.size()) {
        std::size_t next = text.find('\n', begin);
        if (next == std::string::npos)
            next = text.size();
        std::size_t end = next;
        if (end > begin && text[end - 1] == '\r')
            --end;
        Line line;
        line.text = text.substr(begin, end - begin);
        if (IsScheduleHeader(line.text))
            book.hasHeader_ = true;
        if (const auto entry = ParseScheduleLine(line.text, 0, line.text.size())) {
            line.isMemory = true;
            line.id = book.nextId_++;
            line.kHz = entry->kHz;
            line.name = line.text.substr(entry->station.offset, entry->station.size);
        }
        book.lines_.push_back(std::move(line));
        begin = next + 1;
    }
    return book;
}

std::vector<Memory> MemoryBook::Memories() const
{
    std::vector<Memory> memories;
    for (const Line& line : lines_)
        if (line.isMemory)
            memories.push_back({line.id, line.kHz, line.name});
    return memories;
}

std::size_t MemoryBook::Add(double kHz, const std::string& name)
{
    Line line;
    line.isMemory = true;
    line.id = nextId_++;
    line.kHz = kHz;
    line.name = CleanName(name);
    line.text = FormatKhz(kHz) + ";0000-2400;;;" + line.name + ";;;;;;;";
    lines_.push_back(std::move(line));
    return lines_.back().id;
}

bool MemoryBook::Rename(std::size_t id, const std::string& name)
{
    for (Line& line : lines_) {
        if (line.isMemory && line.id == id) {
            line.name = CleanName(name);
            line.text = WithStation(line.text, line.name);
            return true;
        }
    }
    return false;
}

bool MemoryBook::Remove(std::size_t id)
{
    for (auto it = lines_.begin(); it != lines_.end(); ++it) {
        if (it->isMemory && it->id == id) {
            lines_.erase(it);
            return true;
        }
    }
    return false;
}

std::string MemoryBook::Text() const
{
    std::string text;
    if (!hasHeader_)
        text += std::string(ScheduleHeader) + '\n';
    for (const Line& line : lines_)
        text += line.text + '\n';
    return text;
}

std::string MemoryBook::Write(const std::string& path) const { return WriteFileAtomically(path, Text()); }

}  // namespace varnox
