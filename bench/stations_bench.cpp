// A season's schedule (12,000 entries, generated): loading it, and the lookup that runs on
// every tuning step.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "stations/ScheduleFile.h"
#include "stations/StationIndex.h"

namespace {

constexpr int EntryCount = 12000;

// Broadcasters crowd the short-wave bands: most entries fall there, a few anywhere.
std::string GeneratedSchedule()
{
    static const char* const days[] = {"", "", "", "Mo-Fr", "Sa,Su", "1245", "irr", "MoWeFr"};
    static const char* const names[] = {"Radio Exterior", "Voice of the Hills", "R.Nacional de España",
                                        "Deutsche Welle", "Radio Coastline International", "World Service"};
    static const int bands[][2] = {{5900, 6200}, {7200, 7600}, {9400, 9900}, {11600, 12100},
                                   {13570, 13870}, {15100, 15800}, {17480, 17900}, {21450, 21850}};
    std::string text(
        "kHz:75;Time(UTC):93;Days:59;ITU:49;Station:201;Lng:49;Target:62;Remarks:135;P:35;Start:60;Stop:60;\n");
    unsigned seed = 12345;
    const auto next = [&seed](unsigned range) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) % range;
    };
    char line[256];
    for (int i = 0; i < EntryCount; ++i) {
        int kHz;
        if (next(10) == 0) {
            kHz = 150 + static_cast<int>(next(29850));
        } else {
            const auto& band = bands[next(8)];
            kHz = band[0] + 5 * static_cast<int>(next(static_cast<unsigned>(band[1] - band[0]) / 5));
        }
        const unsigned start = next(24);
        const unsigned length = 1 + next(3);
        std::snprintf(line, sizeof line, "%d;%02u00-%02u00;%s;ABC;%s %d;E;Eu;Site %u;1;%s;%s\n", kHz, start,
                      (start + length) % 24, days[next(8)], names[next(6)], i, next(50),
                      next(4) == 0 ? "2910" : "", next(4) == 0 ? "2803" : "");
        text += line;
    }
    return text;
}

class ScheduleFileOnDisk {
public:
    ScheduleFileOnDisk()
        : path_(std::filesystem::temp_directory_path() /
                ("varnox_bench_sked_" + std::to_string(::getpid()) + ".csv"))
    {
        std::ofstream(path_, std::ios::binary) << GeneratedSchedule();
    }
    ~ScheduleFileOnDisk() { std::filesystem::remove(path_); }
    std::string Path() const { return path_.string(); }

private:
    std::filesystem::path path_;
};

// Read, decode, parse and index, as opening the window does for each file.
void BM_LoadSchedule(benchmark::State& state)
{
    const ScheduleFileOnDisk file;
    std::size_t bytes = 0;
    for (auto _ : state) {
        varnox::StationIndex index;
        varnox::ScheduleLoad load = varnox::LoadScheduleFile(file.Path());
        index.Add(std::move(*load.schedule));
        bytes = index.BytesUsed();
        benchmark::DoNotOptimize(index);
    }
    state.counters["entries"] = EntryCount;
    state.counters["bytes_held"] = static_cast<double>(bytes);
}
BENCHMARK(BM_LoadSchedule)->Unit(benchmark::kMillisecond);

// A folder of many small files indexed at once: the time per file stays the same from a
// thousand files to past 65,535 (one sort for the lot, not a merge per file).
void BM_IndexManyFiles(benchmark::State& state)
{
    const auto files = static_cast<int>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<varnox::Schedule> schedules;
        schedules.reserve(static_cast<std::size_t>(files));
        for (int i = 0; i < files; ++i)
            schedules.push_back(varnox::ParseSchedule(std::to_string(3000 + (i * 7919) % 20000) +
                                                      ";0000-2400;;D;Station;;;\n"));
        state.ResumeTiming();
        varnox::StationIndex index;
        index.Add(std::move(schedules));
        benchmark::DoNotOptimize(index);
    }
    state.SetItemsProcessed(state.iterations() * files);
}
BENCHMARK(BM_IndexManyFiles)->Arg(4000)->Arg(70000)->Unit(benchmark::kMillisecond);

// One tuning step: the entries within 5 kHz on the air now, nearest first, in the crowded
// 31 m band where a step finds the most.
void BM_LookupOnAirNear(benchmark::State& state)
{
    const ScheduleFileOnDisk file;
    varnox::StationIndex index;
    index.Add(std::move(*varnox::LoadScheduleFile(file.Path()).schedule));
    const auto now = varnox::ToUtcInstant(
        std::chrono::floor<std::chrono::seconds>(std::chrono::sys_days(std::chrono::year(2026) / 1 / 14) +
                                                 std::chrono::hours(18)));
    double kHz = 9400;
    std::size_t found = 0;
    for (auto _ : state) {
        const auto entries = index.OnAirNear(kHz, 5, now);
        found += entries.size();
        kHz = kHz >= 9900 ? 9400 : kHz + 5;
        benchmark::DoNotOptimize(entries.data());
    }
    state.counters["found_per_lookup"] = static_cast<double>(found) / static_cast<double>(state.iterations());
    state.counters["near_per_lookup"] = static_cast<double>(index.Near(9650, 5).size());
}
BENCHMARK(BM_LookupOnAirNear)->Unit(benchmark::kMicrosecond);

}  // namespace
