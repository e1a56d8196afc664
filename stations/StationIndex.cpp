/*
 * Keeps the entries of the loaded schedules in one vector ordered by frequency, beside the texts
 * they were read from. An entry's source is the index of its text in texts_, and its spans are
 * offsets into that text, so the two vectors have to change together. Add and Replace append
 * entries and then call Sort, because the binary searches in Near rely on that order. OnAirNear
 * filters what Near finds, while FindStation walks the whole list.
 */
#include "stations/StationIndex.h"

#include <algorithm>
#include <cmath>

namespace varnox {

namespace {

// Only A to Z change; the bytes of a non-ASCII UTF-8 character have to match exactly.
char Folded(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool Holds(std::string_view text, std::string_view part)
{
    // std::search finds an empty part at the start of a text, so an empty name would otherwise
    // match each entry that has a station name.
    if (part.empty())
        return false;
    const auto found = std::search(text.begin(), text.end(), part.begin(), part.end(),
                                   [](char a, char b) { return Folded(a) == Folded(b); });
    return found != text.end();
}

}  // namespace

std::uint32_t StationIndex::Add(std::vector<Schedule> schedules)
{
    // With two texts held, the first new source is 2. An empty list adds nothing and returns the
    // number the next schedule will get.
    const auto first = static_cast<std::uint32_t>(texts_.size());
    std::size_t more = 0;
    for (const Schedule& schedule : schedules)
        more += schedule.entries.size();
    entries_.reserve(entries_.size() + more);
    for (Schedule& schedule : schedules) {
        const auto source = static_cast<std::uint32_t>(texts_.size());
        // Spans are offsets, not pointers, so moving the string or growing texts_ leaves them
        // valid.
        texts_.push_back(std::move(schedule.text));
        for (ScheduleEntry& entry : schedule.entries) {
            entry.source = source;
            entries_.push_back(entry);
        }
    }
    Sort();
    return first;
}

std::uint32_t StationIndex::Add(Schedule schedule)
{
    std::vector<Schedule> one;
    // Moved in with push_back, as a braced list would copy the schedule.
    one.push_back(std::move(schedule));
    return Add(std::move(one));
}

void StationIndex::Replace(std::uint32_t source, Schedule schedule)
{
    // The old entries' spans fit only the old text, so they go before it is overwritten. The
    // source must be below Sources(); the other sources keep their numbers.
    std::erase_if(entries_, [source](const ScheduleEntry& e) { return e.source == source; });
    texts_[source] = std::move(schedule.text);
    for (ScheduleEntry& entry : schedule.entries) {
        entry.source = source;
        entries_.push_back(entry);
    }
    Sort();
}

std::size_t StationIndex::SizeOf(std::uint32_t source) const
{
    return static_cast<std::size_t>(
        std::count_if(entries_.begin(), entries_.end(), [source](const ScheduleEntry& e) { return e.source == source; }));
}

void StationIndex::Sort()
{
    // One sort for however many files came in; among equal frequencies by file, then by line,
    // which is the order they had before.
    std::sort(entries_.begin(), entries_.end(), [](const ScheduleEntry& a, const ScheduleEntry& b) {
        // std::sort is not stable, so file and line are compared outright.
        if (a.kHz != b.kHz)
            return a.kHz < b.kHz;
        if (a.source != b.source)
            return a.source < b.source;
        return a.line < b.line;
    });
}

void StationIndex::Clear()
{
    // Source numbers start from 0 again after this.
    texts_.clear();
    entries_.clear();
}

std::string_view StationIndex::Field(const ScheduleEntry& entry, TextSpan span) const
{
    // The view points into the stored text: it must not be kept past a Clear, a Replace of this
    // source, or an Add, which may move the strings.
    return std::string_view(texts_[entry.source]).substr(span.offset, span.size);
}

std::vector<const ScheduleEntry*> StationIndex::Near(double kHz, double widthKhz) const
{
    const auto first = std::lower_bound(entries_.begin(), entries_.end(), kHz - widthKhz,
                                        [](const ScheduleEntry& e, double f) { return e.kHz < f; });
    // For 6070 and a width of 5 the range runs from the first entry at or above 6065 to the first
    // above 6075. Searching from first onwards means a negative width gives an empty list.
    const auto last = std::upper_bound(first, entries_.end(), kHz + widthKhz,
                                       [](double f, const ScheduleEntry& e) { return f < e.kHz; });
    std::vector<const ScheduleEntry*> found;
    found.reserve(static_cast<std::size_t>(last - first));
    for (auto it = first; it != last; ++it)
        found.push_back(&*it);
    // The list is in frequency order already; a stable sort by distance keeps it among equals.
    std::stable_sort(found.begin(), found.end(), [kHz](const ScheduleEntry* a, const ScheduleEntry* b) {
        // Around 6070, entries at 6065, 6070 and 6075 come out as 6070, 6065, 6075.
        const double da = std::fabs(a->kHz - kHz);
        const double db = std::fabs(b->kHz - kHz);
        return da < db;
    });
    return found;
}

std::vector<const ScheduleEntry*> StationIndex::OnAirNear(double kHz, double widthKhz, const UtcInstant& when) const
{
    std::vector<const ScheduleEntry*> found = Near(kHz, widthKhz);
    // Only a definite No drops an entry, and erase_if keeps the rest nearest first.
    std::erase_if(found, [&when](const ScheduleEntry* e) { return OnAirAt(*e, when) == OnAir::No; });
    return found;
}

std::vector<const ScheduleEntry*> StationIndex::FindStation(std::string_view name) const
{
    std::vector<const ScheduleEntry*> found;
    for (const ScheduleEntry& entry : entries_)
        if (Holds(Field(entry, entry.station), name))
            found.push_back(&entry);
    return found;
}

std::size_t StationIndex::BytesUsed() const
{
    // Capacities rather than sizes: room reserved but not filled is held too.
    std::size_t bytes = sizeof(*this) + entries_.capacity() * sizeof(ScheduleEntry) +
                        texts_.capacity() * sizeof(std::string);
    for (const std::string& text : texts_)
        bytes += text.capacity();
    return bytes;
}

}  // namespace varnox
