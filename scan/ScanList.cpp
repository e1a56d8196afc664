#include "scan/ScanList.h"

#include <algorithm>
#include <cmath>

#include "tuning/FrequencyPlan.h"

namespace varnox {

namespace {

std::int64_t ToHz(double kHz) { return std::llround(kHz * 1000); }

// Sorted by frequency (stable: the first of equals keeps its place), one per Hz.
std::vector<ScanStop> ByFrequency(std::vector<ScanStop> stops)
{
    std::erase_if(stops, [](const ScanStop& s) { return !InAdvertisedRange(s.kHz * 1000); });
    std::stable_sort(stops.begin(), stops.end(), [](const ScanStop& a, const ScanStop& b) { return ToHz(a.kHz) < ToHz(b.kHz); });
    stops.erase(std::unique(stops.begin(), stops.end(),
                            [](const ScanStop& a, const ScanStop& b) { return ToHz(a.kHz) == ToHz(b.kHz); }),
                stops.end());
    return stops;
}

}  // namespace

ScanList ScanList::Memories(const std::vector<Memory>& memories)
{
    std::vector<ScanStop> stops;
    stops.reserve(memories.size());
    for (const Memory& memory : memories)
        stops.push_back({memory.kHz, memory.name});
    return ScanList(ByFrequency(std::move(stops)));
}

ScanList ScanList::OnAir(const StationIndex& index, const UtcInstant& when)
{
    // The whole of the receiver's range, as one window around its middle.
    const double lowKhz = AdvertisedLowestHz() / 1000;
    const double highKhz = AdvertisedHighestHz() / 1000;
    std::vector<ScanStop> stops;
    for (const ScheduleEntry* entry : index.OnAirNear((lowKhz + highKhz) / 2, (highKhz - lowKhz) / 2, when))
        stops.push_back({entry->kHz, std::string(index.Field(*entry, entry->station))});
    // Near() gives them nearest the middle first; the index's own order among equal
    // frequencies is file order, which the stable sort keeps.
    return ScanList(ByFrequency(std::move(stops)));
}

std::optional<ScanList> ScanList::Range(double fromKhz, double toKhz, double stepKhz, std::string* error)
{
    const auto fail = [error](const char* why) -> std::optional<ScanList> {
        if (error != nullptr)
            *error = why;
        return std::nullopt;
    };
    if (!InAdvertisedRange(fromKhz * 1000) || !InAdvertisedRange(toKhz * 1000))
        return fail("the range must lie within the receiver's 130 kHz to 30000 kHz");
    if (!std::isfinite(stepKhz) || ToHz(stepKhz) < 1)
        return fail("the step must be at least 0.001 kHz");
    ScanList list;
    list.range_ = true;
    list.fromHz_ = ToHz(fromKhz);
    const std::int64_t toHz = ToHz(toKhz);
    const std::int64_t step = ToHz(stepKhz);
    list.stepHz_ = toHz < list.fromHz_ ? -step : step;
    list.count_ = static_cast<std::size_t>(std::llabs(toHz - list.fromHz_) / step) + 1;
    return list;
}

std::size_t ScanList::Size() const { return range_ ? count_ : stops_.size(); }

ScanStop ScanList::At(std::size_t i) const
{
    if (!range_)
        return stops_.at(i);
    return {static_cast<double>(fromHz_ + static_cast<std::int64_t>(i) * stepHz_) / 1000, {}};
}

}  // namespace varnox
