// The real program as a screen reader gets it: over AT-SPI on a private session bus, read
// by a small pyatspi client (atspi_probe.py), while the keyboard drives the window.
#include <gtest/gtest.h>

#include <thread>

#include "ProgramForScreenReader.h"

namespace varnox::e2e {
namespace {

TEST_F(ProgramForScreenReader, NamesDescriptionsValuesAndSelectionsReachAtSpi)
{
    Launched();
    const auto nodes = Tree();
    ASSERT_TRUE(nodes.contains("Varnox SDR Tuning"));
    EXPECT_EQ(nodes.at("Varnox SDR Tuning").role, "frame");
    EXPECT_EQ(nodes.at("Varnox SDR Tuning").depth, 0);

    struct Expected {
        const char* name;
        const char* role;
        const char* value;
    };
    const Expected expected[] = {
        {"Upload image file to clock generator EEPROM", "push button", ""},
        {"Tuning", "scroll bar", "6075"},
        {"Upload image file to clock generator RAM", "push button", ""},
        {"Upload progress", "progress bar", "0"},
        {"Band 0.13 to 0.8 MHz", "check box", ""},
        {"Band 0.4 to 1.6 MHz", "check box", ""},
        {"Band 0.8 to 3.2 MHz", "check box", ""},
        {"Band 2 to 10 MHz", "check box", ""},
        {"Band 4 to 20 MHz", "check box", ""},
        {"Display offset", "scroll bar", "15"},
        {"Band 10 to 30 MHz", "check box", ""},
        {"Input 1", "check box", ""},
        {"Input 2", "check box", ""},
        {"Input 3", "check box", ""},
        {"Attenuator -10 dB", "check box", ""},
        {"Attenuator -20 dB", "check box", ""},
        {"Attenuator 0 dB", "check box", ""},
        {"Input 4", "check box", ""},
        {"Crystal trim", "scroll bar", "127"},
        {"Input 5", "check box", ""},
        {"Input 6", "check box", ""},
        {"Input 7", "check box", ""},
        {"Input 8", "check box", ""},
        {"Preselector", "scroll bar", "55"},
        {"Preselector value", "text", ""},
        {"Store frequency in clock generator EEPROM", "push button", ""},
        {"6075 kHz", "label", ""},
    };
    for (const Expected& e : expected) {
        SCOPED_TRACE(e.name);
        ASSERT_TRUE(nodes.contains(e.name));
        const Node& node = nodes.at(e.name);
        EXPECT_EQ(node.depth, 1);
        EXPECT_EQ(node.role, e.role);
        EXPECT_EQ(node.value, e.value);
        const bool inForce = std::string(e.name) == "Band 2 to 10 MHz" || std::string(e.name) == "Input 1" ||
                             std::string(e.name) == "Attenuator 0 dB";
        EXPECT_EQ(node.Has("checked"), inForce);
        if (std::string(e.role) == "check box") {
            EXPECT_EQ(node.description, inForce ? "Selected" : "");
        }
    }
    EXPECT_EQ(nodes.at("Tuning").description,
              "Tunes the receiver across the band; its value is the frequency the readout shows");
    EXPECT_EQ(nodes.at("Display offset").description, "Adds -20 to 20 kHz to the frequency the readout shows");
    EXPECT_EQ(nodes.at("Crystal trim").description, "Trims the clock generator's reference crystal, 0 to 255");
    EXPECT_EQ(nodes.at("Preselector").description, "Sets the preselector's tuning voltage, 0 to 255");
    EXPECT_EQ(nodes.at("Display offset").labelledBy, "Offset");
    EXPECT_EQ(nodes.at("Crystal trim").labelledBy, "Xtal");
    EXPECT_TRUE(nodes.at("Preselector value").Has("read-only"));
}

// Tab from the first button lands on the tuning bar, which the reader names; a key press
// there tunes one step, and the value the reader is told of is the new frequency. Keypad
// Enter on a band button then selects the band, and the reader hears the frequency of the
// same count in that band and which band is now in force.
TEST_F(ProgramForScreenReader, KeysOnTheTuningBarAndABandTellTheNewFrequency)
{
    Launched();
    const std::string heard = dir_.File("heard");
    ChildProcess watcher(Probe({"watch", "VarnoxSDR", "Tuning", "2", "60"}), ProbeEnv(), heard);
    WaitFor("the probe listening", [&] { return Read(heard).find("ready\n") != std::string::npos; }, 40s);

    const auto stepped = StreamsOf([&] {
        Key("Tab");
        Key("Right");
    }, 1);
    EXPECT_EQ(Texts(stepped), std::vector<std::string>{TuningText(1213)});
    WaitFor("the step told", [&] { return Read(heard).find("value Tuning") != std::string::npos; });
    const std::string afterStep = Read(heard);
    EXPECT_NE(afterStep.find("focus Tuning\nvalue Tuning 6080\n"), std::string::npos) << afterStep;
    EXPECT_EQ(afterStep.find("value Tuning"), afterStep.rfind("value Tuning")) << "told once: " << afterStep;

    // The step was marked by a click on the preselector bar, which took the focus; from
    // there Tab goes round through Edit1, "Freq to EEPROM", "upload EEPROM", the tuning bar
    // and "upload RAM" to the band buttons, the fifth of them "4...20 MHz".
    const auto banded = StreamsOf([&] {
        for (int i = 0; i < 10; ++i)
            Key("Tab");
        Key("KP_Enter");
    }, 1);
    EXPECT_EQ(Texts(banded), std::vector<std::string>{TuningText(1213, 4)});
    WaitFor("the band told", [&] { return Read(heard).find("value Tuning 12130\n") != std::string::npos; });
    const std::string told = Read(heard);
    EXPECT_EQ(told.find("value Tuning 12130"), told.rfind("value Tuning 12130")) << "told once: " << told;
    EXPECT_NE(told.find("focus Band 4 to 20 MHz\n"), std::string::npos) << told;
    EXPECT_NE(told.find("checked Band 4 to 20 MHz 1\n"), std::string::npos) << told;
    EXPECT_NE(told.find("checked Band 2 to 10 MHz 0\n"), std::string::npos) << told;

    const auto nodes = Tree();
    EXPECT_EQ(nodes.at("Tuning").value, "12130");
    EXPECT_TRUE(nodes.contains("12130 kHz")) << "the readout label";
    EXPECT_TRUE(nodes.at("Band 4 to 20 MHz").Has("checked"));
    EXPECT_EQ(nodes.at("Band 4 to 20 MHz").description, "Selected");
    EXPECT_EQ(nodes.at("Band 2 to 10 MHz").description, "");
}

// What Orca speaks of the Stations window: a notification that comes into view is read by
// its text, so an error is heard, and Enter in the frequency field is heard with the
// frequency the receiver went to.
TEST_F(ProgramForScreenReader, StationsErrorsAndTheTunedFrequencyAreHeard)
{
    Launched("none", {"--stations"});
    WindowId stations = 0;
    WaitFor("the Stations window", [&] {
        const auto windows = xdo_->VisibleNamed("^Stations$");
        if (!windows.empty())
            stations = windows.front();
        return !windows.empty();
    });
    const std::string heard = dir_.File("heard");
    ChildProcess watcher(Probe({"watch", "VarnoxSDR", "-", "1", "60"}), ProbeEnv(), heard);
    WaitFor("the probe listening", [&] { return Read(heard).find("ready\n") != std::string::npos; }, 40s);

    xdo_->Focus(stations);
    xdo_->Type("abc");
    xdo_->Key("Return");
    WaitFor("the error heard", [&] { return Read(heard).find("notification Not a frequency in kHz\n") != std::string::npos; });

    xdo_->Type("9420");
    xdo_->Key("Return");
    if (!WaitUntil("the tuning heard", [&] { return Read(heard).find("notification Tuned to ") != std::string::npos; }))
        FAIL() << Read(heard);
    const std::string told = Read(heard);
    const auto at = told.find("notification Tuned to ");
    const std::string line = told.substr(at, told.find('\n', at) - at);
    // The readout after the tuning, as the main window's label shows it.
    const auto nodes = Tree();
    std::string readout;
    for (const auto& [name, node] : nodes)
        if (node.role == "label" && name.ends_with(" kHz") && name.find(' ') == name.size() - 4)
            readout = name;
    ASSERT_FALSE(readout.empty());
    EXPECT_TRUE(line == "notification Tuned to " + readout ||
                line == "notification Tuned to " + readout + ", the nearest to 9420 kHz")
        << line << " / " << readout;
    EXPECT_TRUE(nodes.contains(line.substr(13))) << "the message is read by its text";
}

}  // namespace
}  // namespace varnox::e2e
