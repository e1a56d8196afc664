// What a scan visits, in order: the memories by frequency, a range in steps, or the schedules' stations on the air.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "stations/MemoryBook.h"
#include "stations/OnAir.h"
#include "stations/StationIndex.h"

namespace varnox {

struct ScanStop {
    double kHz = 0;
    std::string name;  // UTF-8; empty for a step of a range
    bool operator==(const ScanStop&) const = default;
};

// Every stop lies inside the receiver's range, one per frequency (to the Hz). A range is
// worked out stop by stop, so even 130 kHz to 30 MHz in steps of 1 Hz holds no list.
class ScanList {
public:
    ScanList() = default;
    // Stops as given, in their order.
    explicit ScanList(std::vector<ScanStop> stops) : stops_(std::move(stops)) {}

    // The memories from the lowest frequency up; of several on one frequency the first in
    // the file names it. Memories outside the receiver's range are left out.
    static ScanList Memories(const std::vector<Memory>& memories);
    // The entries on the air (or maybe: days the program does not know) at the instant,
    // from the lowest frequency up, one stop per frequency named by its first entry.
    static ScanList OnAir(const StationIndex& index, const UtcInstant& when);

    // From `fromKhz` to `toKhz` (down when it lies below), both ends on the grid of
    // `stepKhz` from `fromKhz`: the last stop is the last step that does not pass `toKhz`.
    // Frequencies are taken to the Hz. Nothing, and `error` says why, when an end lies
    // outside the receiver's range or the step is not at least 1 Hz.
    static std::optional<ScanList> Range(double fromKhz, double toKhz, double stepKhz, std::string* error = nullptr);

    std::size_t Size() const;
    bool Empty() const { return Size() == 0; }
    ScanStop At(std::size_t i) const;

private:
    std::vector<ScanStop> stops_;
    // A range: stop i at fromHz_ + i * stepHz_ (the step negative going down).
    bool range_ = false;
    std::int64_t fromHz_ = 0;
    std::int64_t stepHz_ = 0;
    std::size_t count_ = 0;
};

}  // namespace varnox
