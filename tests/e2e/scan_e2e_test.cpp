// Scanning in the real program on the simulated band: a scan of the memories stops on those
// where the band has a station and passes the others, each stop told to a screen reader
// (read over AT-SPI), and a rigctl set ends it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "ProgramWithSound.h"

namespace varnox::e2e {
namespace {

// simulate/band.txt: AM broadcasts on 6075 kHz (-30 dBFS) and 7205 kHz (-40 dBFS), nothing
// on 6065 kHz (between 6055 and 6075) or on 7000 kHz.
const std::string Memories =
    "kHz:75;Time(UTC):93;Days:59;ITU:49;Station:201;Lng:49;Target:62;Remarks:135;P:35;Start:60;Stop:60;\n"
    "7205;0000-2400;;;Seven two oh five;;;;;;;\n"
    "6065;0000-2400;;;Quiet one;;;;;;;\n"
    "7000;0000-2400;;;Empty seven;;;;;;;\n"
    "6075;0000-2400;;;Kappa Relay Eins;;;;;;;\n";

// AM with its 6 kHz; the squelch at 0.73 opens at -50 dBFS, between the noise of these
// bands (-72 to -75 dBFS in that passband, the neighbours' sidebands included) and the
// stations. A stop lasts a second, then the scan goes on, the broadcasts being there all
// the time.
const std::string Settings =
    "[Listen]\n"
    "mode=AM\n"
    "passband=0\n"
    "squelch=0.73\n"
    "[Scan]\n"
    "what=memories\n"
    "hold=fortime\n"
    "seconds=1\n";

// The simulated band needs no capture; the audio goes to the test's own server.
class ScanningOnScreen : public ProgramWithSound {
protected:
    void Write(const std::string& path, const std::string& text)
    {
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        std::ofstream(path, std::ios::binary) << text;
    }

    CommandResult Rigctl(const std::vector<std::string>& command)
    {
        std::vector<std::string> argv{"rigctl", "-m", "2", "-r", "127.0.0.1:" + std::to_string(port_)};
        argv.insert(argv.end(), command.begin(), command.end());
        const CommandResult run = RunCommand(argv, Environment::Inherited(), 30s);
        if (run.timedOut || run.exitCode == 127)
            ADD_FAILURE() << "rigctl did not run to its end (package libhamlib-utils)";
        return run;
    }

    int port_ = 0;
};

TEST_F(ScanningOnScreen, AScanOfMemoriesStopsWhereTheBandHasAStationAndARigctlSetEndsIt)
{
    Write(dir_.File("data") + "/VarnoxSDR/memories.csv", Memories);
    Write(dir_.File("config") + "/VarnoxSDR/VarnoxSDR.conf", Settings);
    port_ = LaunchedServing({"--simulate-band", "--listen", "--stations"});
    WindowId stations = 0;
    WaitFor("the Stations window", [&] {
        const auto windows = xdo_->VisibleNamed("^Stations$");
        if (!windows.empty())
            stations = windows.front();
        return stations != 0;
    });
    // Listening has begun once the Listen window says so.
    WaitFor("listening", [&] {
        for (const auto& [name, node] : Tree())
            if (name.starts_with("Listening at"))
                return true;
        return false;
    }, 40s);

    const std::string heard = dir_.File("heard");
    ChildProcess watcher(Probe({"watch", "VarnoxSDR", "-", "1", "90"}), ProbeEnv(), heard);
    ASSERT_TRUE(WaitUntil("the probe listening", [&] { return Read(heard).find("ready\n") != std::string::npos; }, 40s))
        << Read(heard).substr(0, 3000);
    xdo_->Focus(stations);
    xdo_->Key("alt+s");

    // Round the memories once: 6065, 6075 (a stop of a second), 7000, 7205 (another).
    const auto told = [&](const std::string& text) { return Read(heard).find("notification " + text) != std::string::npos; };
    EXPECT_TRUE(WaitUntil("the stop on 7205 kHz", [&] { return told("Stopped on 7205 kHz, Seven two oh five, S9+"); }, 30s))
        << Read(heard);
    EXPECT_TRUE(told("Scanning 4 memories"));
    EXPECT_TRUE(told("Stopped on 6075 kHz, Kappa Relay Eins, S9+"));
    EXPECT_FALSE(told("Stopped on 6065")) << "nothing on the air there";
    EXPECT_FALSE(told("Stopped on 7000"));

    ASSERT_EQ(Rigctl({"F", "9535000"}).exitCode, 0);
    EXPECT_TRUE(WaitUntil("the scan to end", [&] { return told("Scan stopped by remote control"); }, 10s)) << Read(heard);
    // Longer than a stop and a step: the scan tunes no more.
    std::this_thread::sleep_for(2s);
    EXPECT_EQ(Rigctl({"f"}).output, "9535000\n");
}

}  // namespace
}  // namespace varnox::e2e
