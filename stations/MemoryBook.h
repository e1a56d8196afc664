// The user's memories: a schedule file of their own, kept line for line across rewrites.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace varnox {

struct Memory {
    std::size_t id = 0;  // stays with the memory while the book lives
    double kHz = 0;
    std::string name;
};

class MemoryBook {
public:
    struct Load;

    // A missing file is an empty book, not an error. Lines that are no entry (a header,
    // comments, lines of a newer layout) are kept and written back as they stand.
    static Load Read(const std::string& path);
    // From text already decoded.
    static MemoryBook FromText(const std::string& text);

    std::vector<Memory> Memories() const;
    std::size_t Add(double kHz, const std::string& name);
    bool Rename(std::size_t id, const std::string& name);
    bool Remove(std::size_t id);

    // EiBi's layout: the header when the book had none, then every line in its order.
    std::string Text() const;
    // Written atomically; what went wrong for the user, empty when written.
    std::string Write(const std::string& path) const;

private:
    struct Line {
        std::string text;
        bool isMemory = false;
        std::size_t id = 0;
        double kHz = 0;
        std::string name;
    };
    std::vector<Line> lines_;
    std::size_t nextId_ = 1;
    bool hasHeader_ = false;
};

struct MemoryBook::Load {
    MemoryBook book;
    std::string error;   // the file exists but could not be read; the book is then empty
    std::string unread;  // lines that are no memory, "2 lines not read, ..."
};

// kHz as a schedule writes it: a dot, no more than three decimals, no trailing zeros.
std::string FormatKhz(double kHz);

}  // namespace varnox
