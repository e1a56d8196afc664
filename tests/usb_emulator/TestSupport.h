// Small helpers shared by the emulator's tests.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "UsbLog.h"

namespace varnox::test {

// The event's log line without its time stamp, a bulk write's bytes shown as their count:
// "CTRL 40 03 c04e 0000 0", "BULK 02 [317 bytes] -1".
inline std::string BriefLine(const UsbEvent& e)
{
    if (e.kind == UsbEventKind::Bulk) {
        char endpoint[4];
        std::snprintf(endpoint, sizeof endpoint, "%02x", e.endpoint);
        std::string line = "BULK " + std::string(endpoint) + " [" +
                           std::to_string(e.data.size()) + " bytes]";
        if (!e.ok())
            line += ' ' + std::to_string(e.result);
        return line;
    }
    const std::string line = FormatUsbEvent(e);
    return line.substr(line.find(' ') + 1);
}

inline std::vector<std::string> BriefLines(const std::vector<UsbEvent>& events)
{
    std::vector<std::string> lines;
    for (const UsbEvent& e : events)
        lines.push_back(BriefLine(e));
    return lines;
}

// Sizes of the bulk writes, failed ones included.
inline std::vector<std::size_t> BulkSizes(const std::vector<UsbEvent>& events)
{
    std::vector<std::size_t> sizes;
    for (const UsbEvent& e : events)
        if (e.kind == UsbEventKind::Bulk)
            sizes.push_back(e.data.size());
    return sizes;
}

inline std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Whole or not at all, as a reader polling the file expects.
inline void WriteFileAtomically(const std::string& path, const std::string& text)
{
    const std::string temporary = path + ".tmp";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << text;
        if (!out.flush())
            throw std::runtime_error("cannot write " + temporary);
    }
    std::filesystem::rename(temporary, path);
}

class TempDir {
public:
    TempDir()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "usbemu-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr)
            throw std::runtime_error("mkdtemp failed");
        path_ = pattern;
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    ~TempDir()
    {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    std::string File(const std::string& name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
};

}  // namespace varnox::test
