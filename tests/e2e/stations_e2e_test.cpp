// The Stations window in the real program on a private X server, worked from the keyboard:
// typed frequencies, list entries and memories tune the emulated adapter, memories and the
// last tuning carry over to the next start.

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ProgramOnScreen.h"
#include "tuning/BandPlan.h"
#include "tuning/FrequencyPlan.h"

namespace varnox::e2e {
namespace {

const std::string Header =
    "kHz:75;Time(UTC):93;Days:59;ITU:49;Station:201;Lng:49;Target:62;Remarks:135;P:35;Start:60;Stop:60;\n";

// Tab stops from the frequency field, in the window's reading order.
constexpr int TabsToList = 4;
constexpr int TabsToMemoryName = 5;
constexpr int TabsToStartAtLast = 11;

// The tuning stream of a frequency planned as the window plans it, from the start-up band.
std::string TuningOf(double kHz)
{
    const auto plan = PlanFrequency(kHz * 1000, StartBand, StartOffsetKhz);
    return plan ? TuningText(plan->count, plan->row) : "no plan";
}

class StationsOnScreen : public ProgramOnScreen {
protected:
    void WriteData(const std::string& name, const std::string& text)
    {
        const std::filesystem::path path = dir_.File("data") + "/VarnoxSDR/" + name;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << text;
    }

    std::string ReadData(const std::string& name)
    {
        std::ifstream in(dir_.File("data") + "/VarnoxSDR/" + name, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    // The Stations window, moved right of the main window so the main window's controls
    // stay where the clicks go.
    void WaitForStations()
    {
        WaitFor("the Stations window", [&] {
            const auto windows = xdo_->VisibleNamed("^Stations$");
            if (!windows.empty())
                stations_ = windows.front();
            return !windows.empty();
        });
        xdo_->Move(stations_, {665, 0});
    }

    // Keys in the Stations window: focusing it puts the keyboard in the frequency field.
    void InStations(const std::vector<std::string>& steps)
    {
        xdo_->Focus(stations_);
        for (const std::string& step : steps) {
            if (step.starts_with("key:"))
                xdo_->Key(step.substr(4));
            else
                xdo_->Type(step);
        }
    }

    static std::vector<std::string> Tabs(int n, std::vector<std::string> then)
    {
        std::vector<std::string> steps(static_cast<std::size_t>(n), "key:Tab");
        steps.insert(steps.end(), then.begin(), then.end());
        return steps;
    }

    void Stop()
    {
        program_->Signal(SIGTERM);
        const auto status = program_->WaitForExit(10s);
        ASSERT_TRUE(status.has_value()) << "still running";
        EXPECT_EQ(*status, 0);
        std::remove(log_.c_str());
    }

    WindowId stations_ = 0;
};

// Every entry is on the air all day, so the real clock does not matter.
const std::string Schedule = Header +
                             "9435;0000-2400;;CAN;Radio B;E;NAm;;1;;\n"
                             "9430;0000-2400;;AUS;Radio A;E;Pac;;1;;\n"
                             "9410;0000-2400;;G;BBC;E;Eu;;1;;\n"
                             "not an entry\n";

TEST_F(StationsOnScreen, TypedFrequencyAndListEntriesTuneAsTheControlsDo)
{
    WriteData("schedules/sked-test.csv", Schedule);
    Launched("none", {"--stations"});
    WaitForStations();
    EXPECT_EQ(Texts(StreamsUpToMark(0, 1)), std::vector<std::string>{StartTuning}) << "one start-up stream";

    // 9432 kHz: the nearest count gives 9430 kHz on the readout.
    auto sent = StreamsOf([&] { InStations({"9432", "key:Return"}); }, 1);
    EXPECT_EQ(Texts(sent), std::vector<std::string>{TuningOf(9432)});

    // Nearest first: Radio A at 9430, then Radio B at 9435; BBC is 20 kHz away. The second
    // entry tunes to 9435 kHz.
    sent = StreamsOf([&] { InStations(Tabs(TabsToList, {"key:Down", "key:Return"})); }, 1);
    EXPECT_EQ(Texts(sent), std::vector<std::string>{TuningOf(9435)});

    // The search finds BBC on another frequency; Enter on it tunes there.
    sent = StreamsOf([&] { InStations(Tabs(TabsToList - 1, {"BBC", "key:Tab", "key:Return"})); }, 1);
    EXPECT_EQ(Texts(sent), std::vector<std::string>{TuningOf(9410)});

    // Out of range: nothing sent.
    sent = StreamsOf([&] { InStations({"99999", "key:Return"}); }, 0);
    EXPECT_TRUE(sent.empty());
}

TEST_F(StationsOnScreen, AMemoryAddedIsThereAtTheNextStart)
{
    Launched("none", {"--stations"});
    WaitForStations();
    StreamsOf([&] { InStations({"7105", "key:Return"}); }, 1);
    InStations(Tabs(TabsToMemoryName, {"Evening net", "key:Tab", "key:space"}));
    WaitFor("the memory file", [&] { return ReadData("memories.csv").find("Evening net") != std::string::npos; });
    EXPECT_EQ(ReadData("memories.csv"), Header + "7105;0000-2400;;;Evening net;;;;;;;\n");
    Stop();

    Launched("none", {"--stations"});
    WaitForStations();
    const auto sent = StreamsOf([&] { InStations(Tabs(TabsToList - 1, {"evening", "key:Tab", "key:Return"})); }, 1);
    EXPECT_EQ(Texts(sent), std::vector<std::string>{TuningOf(7105)});
}

TEST_F(StationsOnScreen, StartAtTheLastFrequencyTunesTheNextStartThereUnlessFrequencyIsGiven)
{
    Launched("none", {"--stations"});
    WaitForStations();
    StreamsOf([&] { InStations({"12120", "key:Return"}); }, 1);
    InStations(Tabs(TabsToStartAtLast, {"key:space"}));
    const std::string settings = dir_.File("config") + "/VarnoxSDR/VarnoxSDR.conf";
    WaitFor("the check box's setting", [&] {
        std::ifstream in(settings);
        return std::string{std::istreambuf_iterator<char>(in), {}}.find("startAtLastFrequency=true") !=
               std::string::npos;
    });
    Stop();

    Launched();
    EXPECT_EQ(Texts(StreamsUpToMark(0, 1)), std::vector<std::string>{TuningOf(12120)})
        << "one start-up stream, at the saved tuning";
    Stop();

    Launched("none", {"--frequency", "7050000"});
    EXPECT_EQ(Texts(StreamsUpToMark(0, 1)), std::vector<std::string>{TuningText(1407)});
    Stop();
}

}  // namespace
}  // namespace varnox::e2e
