// Reads a schedule or memory file from disk: regular files only, at most MaxScheduleBytes.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "stations/ScheduleParser.h"

namespace varnox {

// A season's schedule is about 1 MB; anything past this is not one.
inline constexpr std::size_t MaxScheduleBytes = 32u * 1024 * 1024;

struct FileRead {
    enum class Result { Read, Missing, Refused };
    Result result = Result::Refused;
    std::string bytes;
    std::string error;  // for the user; empty when read
};

// The whole file as bytes. Missing: the file does not exist (the caller decides whether that
// is worth a word). Refused: anything else that keeps it from being read whole, a link to a
// file that does not exist among them.
FileRead ReadUserFile(const std::string& path);

struct ScheduleLoad {
    std::optional<Schedule> schedule;
    std::string error;  // why there is none
};

// Read, decoded (UTF-8, else Windows-1252) and parsed.
ScheduleLoad LoadScheduleFile(const std::string& path);

}  // namespace varnox
