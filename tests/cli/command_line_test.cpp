// What each command line asks for, and the ones refused before anything happens.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <initializer_list>
#include <string>

#include "cli/CommandLine.h"
#include "tuning/BandPlan.h"
#include "tuning/DialPlan.h"
#include "tests/support/ScratchDir.h"

namespace varnox {
namespace {

using Action = CommandLineChoices::Action;

// Puts a program path in front of the words, because the parser gets the list as a program
// receives it; the cases then hold only what the user types. The result is a variant, so a test
// checks which alternative it holds before it calls std::get.
std::variant<CommandLineChoices, CommandLineError> Parse(std::initializer_list<const char*> args)
{
    QStringList arguments{QStringLiteral("/usr/bin/VarnoxSDR")};
    for (const char* arg : args)
        arguments << QString::fromUtf8(arg);
    return ParseCommandLine(arguments);
}

// Text for SCOPED_TRACE, so that a failure inside a loop names its row. Each word stands in
// quotes, which keeps an empty word or one with a space visible: {"--adapter", ""} becomes
// '--adapter' ''.
std::string Joined(std::initializer_list<const char*> args)
{
    std::string text;
    // The separator depends on the text so far, not on the word: after the first word the text
    // holds at least its two quotes, so even an empty first word is followed by a space.
    for (const char* arg : args)
        text += std::string(text.empty() ? "" : " ") + "'" + arg + "'";
    return text;
}

// Pins the defaults: an empty line is valid, and each optional choice checked here stays unset
// instead of taking a value of its own.
TEST(CommandLine, WithoutOptionsTheWindowStartsAsAlways)
{
    const auto parsed = Parse({});
    // An ASSERT, not an EXPECT: it leaves the test here, where std::get on the wrong alternative
    // would throw.
    ASSERT_TRUE(std::holds_alternative<CommandLineChoices>(parsed));
    const auto& choices = std::get<CommandLineChoices>(parsed);
    EXPECT_EQ(choices.action, Action::RunWindow);
    EXPECT_FALSE(choices.adapterSerialNumber);
    EXPECT_FALSE(choices.startHz);
    EXPECT_FALSE(choices.rigctl);
    EXPECT_FALSE(choices.stations);
    EXPECT_FALSE(choices.listen);
    EXPECT_TRUE(choices.iqFile.isEmpty());
}

TEST(CommandLine, EachOptionGivesItsChoice)
{
    // One row: the words and the choices they must give. An empty optional means the choice must
    // stay unset. The last three members have defaults, so a row names them only when it uses
    // them.
    struct Case {
        std::initializer_list<const char*> args;
        Action action;
        std::optional<std::string> serial;
        // Only row and count are compared; the other members of the plan are left at their
        // defaults.
        std::optional<FrequencyPlan> plan;  // row, count
        std::optional<RigctlEndpoint> rigctl;
        const char* qtPlatform = "";
        const char* qtDisplay = "";
        std::vector<RigctlEndpoint> moreRigctl = {};  // the ports of receivers 2, 3, 4
    };
    // The counts follow from taking the 15 kHz offset off first: 7050 - 15 = 7035 kHz is 1407
    // steps of 5 kHz. At 14200 the steps are 10 kHz, and counts 1418 and 1419 read 14195 and
    // 14205, both 5 kHz off; the higher count wins. At 30000 the steps are 25 kHz: 1199 reads
    // 29990 and 1200 reads 30015, so 1199 is nearer. At 130 kHz the wanted 115 lies below the
    // band's lowest count, 260, which is taken instead. A repeated --adapter keeps the last value,
    // while a repeated --rigctl adds a port.
    const Case cases[] = {
        {{"--help"}, Action::ShowHelp, {}, {}, {}},
        {{"-h"}, Action::ShowHelp, {}, {}, {}},
        {{"--frequency", "x", "--help"}, Action::ShowHelp, {}, {}, {}},
        {{"--version"}, Action::ShowVersion, {}, {}, {}},
        {{"-v"}, Action::ShowVersion, {}, {}, {}},
        {{"--list-adapters"}, Action::ListAdapters, {}, {}, {}},
        {{"--adapter", "A5XK3RJT"}, Action::RunWindow, "A5XK3RJT", {}, {}},
        {{"--adapter=A5XK3RJT"}, Action::RunWindow, "A5XK3RJT", {}, {}},
        {{"--adapter", "A", "--adapter", "B"}, Action::RunWindow, "B", {}, {}},
        // The readout carries the offset 15 kHz from the start.
        {{"--frequency", "6075000"}, Action::RunWindow, {}, FrequencyPlan{3, 1212}, {}},
        {{"--frequency", "7050000"}, Action::RunWindow, {}, FrequencyPlan{3, 1407}, {}},
        {{"--frequency=7050000.5"}, Action::RunWindow, {}, FrequencyPlan{3, 1407}, {}},
        {{"--frequency", "14200000"}, Action::RunWindow, {}, FrequencyPlan{4, 1419}, {}},
        {{"--frequency", "145000"}, Action::RunWindow, {}, FrequencyPlan{0, 260}, {}},
        {{"--frequency", "130000"}, Action::RunWindow, {}, FrequencyPlan{0, 260}, {}},  // the edge
        {{"--frequency", "30000000"}, Action::RunWindow, {}, FrequencyPlan{5, 1199}, {}},
        {{"--rigctl", "4532"}, Action::RunWindow, {}, {}, RigctlEndpoint{"127.0.0.1", 4532}},
        {{"--rigctl", "4532", "--rigctl", "4533", "--rigctl=[::1]:4534"}, Action::RunWindow, {}, {},
         RigctlEndpoint{"127.0.0.1", 4532}, "", "", {RigctlEndpoint{"127.0.0.1", 4533}, RigctlEndpoint{"::1", 4534}}},
        {{"--adapter", "VX2", "--frequency", "1000000", "--rigctl", "[::1]:4533"},
         Action::RunWindow, "VX2", FrequencyPlan{1, 985}, RigctlEndpoint{"::1", 4533}},
        // Qt's own options pass, single dash or double, with or without "=".
        {{"-platform", "offscreen", "-style", "fusion", "-reverse", "-display", ":3"},
         Action::RunWindow, {}, {}, {}, "offscreen", ":3"},
        {{"--platform=xcb", "-stylesheet=a.qss", "-qwindowgeometry", "10x10"},
         Action::RunWindow, {}, {}, {}, "xcb"},
        {{"--list-adapters", "-platform", "offscreen"}, Action::ListAdapters, {}, {}, {}, "offscreen"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Joined(c.args));
        const auto parsed = Parse(c.args);
        // The streamed message is evaluated only when the assertion fails, which is when the
        // variant holds the error, so this std::get does not throw on a good line.
        ASSERT_TRUE(std::holds_alternative<CommandLineChoices>(parsed))
            << std::get<CommandLineError>(parsed).message.toStdString();
        const auto& choices = std::get<CommandLineChoices>(parsed);
        EXPECT_EQ(choices.action, c.action);
        // Help and version win over the rest of the line, even over a bad frequency such as 'x',
        // so the other choices are not compared for them. Listing the adapters is not skipped: its
        // row also checks the Qt platform.
        if (c.action == Action::ShowHelp || c.action == Action::ShowVersion)
            continue;
        EXPECT_EQ(choices.adapterSerialNumber, c.serial);
        // Catches a frequency that is set on one side only. The condition below then merely keeps
        // an empty optional from being dereferenced; it hides no mismatch.
        EXPECT_EQ(choices.startHz.has_value(), c.plan.has_value());
        if (choices.startHz && c.plan) {
            // Where the start-up goes: the plan from the state the receiver starts from.
            const auto plan = PlanDial(*choices.startHz, {StartBand, StartTuningCount, StartOffsetKhz}, DialAim::Readout);
            // The plan is empty for a frequency out of range, and the next lines dereference it.
            ASSERT_TRUE(plan);
            EXPECT_EQ(plan->row, c.plan->row);
            EXPECT_EQ(plan->count, c.plan->count);
        }
        // The first --rigctl goes here and later ones into moreRigctl in the order given: 4532,
        // 4533 and [::1]:4534 leave 4532 here and the other two there.
        EXPECT_EQ(choices.rigctl, c.rigctl);
        EXPECT_EQ(choices.moreRigctl, c.moreRigctl);
        // Rows without a Qt option expect an empty string, so this also shows that no other option
        // leaks into the Qt choices.
        EXPECT_EQ(choices.qtPlatform.toStdString(), c.qtPlatform);
        EXPECT_EQ(choices.qtDisplay.toStdString(), c.qtDisplay);
    }
}

// The flag neither changes the action nor needs another option, and its place on the line after
// --frequency and its value makes no difference.
TEST(CommandLine, StationsOpensTheStationsWindowBesideTheOtherChoices)
{
    for (const auto& args : {std::initializer_list<const char*>{"--stations"},
                             std::initializer_list<const char*>{"--frequency", "7050000", "--stations"}}) {
        SCOPED_TRACE(Joined(args));
        const auto parsed = Parse(args);
        ASSERT_TRUE(std::holds_alternative<CommandLineChoices>(parsed));
        const auto& choices = std::get<CommandLineChoices>(parsed);
        EXPECT_EQ(choices.action, Action::RunWindow);
        EXPECT_TRUE(choices.stations);
    }
    // A flag takes no value: "=yes" is refused, not ignored.
    EXPECT_TRUE(std::holds_alternative<CommandLineError>(Parse({"--stations=yes"})));
}

// Opening the window and choosing its source are separate choices: a file or the simulated band is
// accepted without --listen and does not set listen.
TEST(CommandLine, ListenOpensTheListenWindowAndIqFileOrTheSimulatedBandFeedsIt)
{
    struct Case {
        std::initializer_list<const char*> args;
        bool listen;
        const char* iqFile;
        bool simulateBand = false;
    };
    // Only whether the file can be read is looked at here: a file that is no WAV of I/Q is
    // the Listen window's to report.
    const test::ScratchDir dir("varnox_cli");
    // The rows keep bare pointers from c_str(), so these strings must be named locals that outlive
    // the loop.
    const std::string demo = dir.File("demo.wav", "RIFF");
    const std::string notWav = dir.File("band.wav", "not a WAV file");
    const std::string notWavOption = "--iq-file=" + notWav;
    // Both spellings of the file option are covered, "--iq-file name" and "--iq-file=name". The
    // expected path is the one given, unchanged.
    for (const Case& c : {Case{{"--listen"}, true, ""}, Case{{"--listen", "--iq-file", demo.c_str()}, true, demo.c_str()},
                          Case{{notWavOption.c_str(), "--stations"}, false, notWav.c_str()},
                          Case{{"--listen", "--simulate-band"}, true, "", true},
                          Case{{"--simulate-band"}, false, "", true}}) {
        SCOPED_TRACE(Joined(c.args));
        const auto parsed = Parse(c.args);
        ASSERT_TRUE(std::holds_alternative<CommandLineChoices>(parsed));
        const auto& choices = std::get<CommandLineChoices>(parsed);
        EXPECT_EQ(choices.action, Action::RunWindow);
        EXPECT_EQ(choices.listen, c.listen);
        EXPECT_EQ(choices.iqFile.toStdString(), c.iqFile);
        EXPECT_EQ(choices.simulateBand, c.simulateBand);
    }
    EXPECT_TRUE(std::holds_alternative<CommandLineError>(Parse({"--iq-file"})));
    EXPECT_TRUE(std::holds_alternative<CommandLineError>(Parse({"--simulate-band=yes"})));
    EXPECT_TRUE(std::holds_alternative<CommandLineError>(Parse({"--listen=yes"})));
}

// Each row must fail in parsing, with the fault named, the usage shown and exit status 2.
TEST(CommandLine, RefusedLinesNameTheirFaultShowTheUsageAndExitWith2)
{
    struct Case {
        std::initializer_list<const char*> args;
        // Searched for as a part of the message. Rows with a whole sentence pin the wording; short
        // ones pin only the option or word at fault.
        const char* named;  // what the message must name
    };
    // A 1 with 400 zeros, 10 to the power 400, lies beyond the largest double, about 1.8e308, so
    // it tests a number that overflows and not just one out of range.
    const std::string farTooHigh = "1" + std::string(400, '0');
    const test::ScratchDir dir("varnox_cli");
    // Only the name is made here; the file must not be created, as the row relies on its absence.
    const std::string missing = (dir.Path() / "missing.wav").string();
    const std::string folder = dir.Path().string();
    const std::string missingNamed = "--iq-file '" + missing + "' cannot be read: No such file or directory.";
    const std::string folderNamed = "--iq-file '" + folder + "' cannot be read: it is a folder.";
    const std::string demo = dir.File("demo.wav", "RIFF");
    // A named pipe is refused without waiting for a writer; a device is no file to loop.
    const std::string fifo = (dir.Path() / "pipe.wav").string();
    // The owner may read and write the pipe, so its kind is the reason for the refusal, not its
    // permissions.
    EXPECT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string fifoNamed = "--iq-file '" + fifo + "' cannot be read: it is a named pipe, not a file.";
    // The limits are tried one step outside: 129999 and 30000001 Hz, ports 0 and 65536. 30015000
    // is what the top count reads with the 15 kHz offset, and is still refused. '::1:4532' needs
    // brackets because it is itself a valid IPv6 address. In [::FFFF:7f00:1] the hex groups 7f00
    // and 1 are the bytes 127, 0, 0, 1. The five --rigctl ports are each valid alone, so only
    // their number can be at fault.
    const Case cases[] = {
        {{"--bogus"}, "'bogus'"},
        {{"-x"}, "'x'"},
        {{"--help-all"}, "'help-all'"},
        {{"stray"}, "'stray'"},
        {{"--adapter"}, "'--adapter'"},
        {{"--adapter", ""}, "--adapter"},
        {{"--frequency"}, "'--frequency'"},
        {{"--frequency", "7.05e6"}, "--frequency '7.05e6'"},
        {{"--frequency", "7050 kHz"}, "--frequency '7050 kHz'"},
        {{"--frequency", "-7050000"}, "--frequency '-7050000'"},
        {{"--frequency", "+7050000"}, "--frequency '+7050000'"},
        {{"--frequency", "7050000."}, "--frequency '7050000.'"},
        {{"--frequency", "inf"}, "--frequency 'inf'"},
        {{"--frequency", "nan"}, "--frequency 'nan'"},
        {{"--frequency", farTooHigh.c_str()}, "--frequency"},
        {{"--frequency", "129999"},
         "--frequency 129999: outside the receiver's range; it tunes 130000 to 30000000 Hz."},
        {{"--frequency", "30000001"}, "--frequency 30000001: outside the receiver's range"},
        {{"--frequency", "30015000"}, "--frequency 30015000: outside the receiver's range"},
        {{"--frequency", "0"}, "--frequency 0: outside the receiver's range"},
        {{"--frequency", "50000000", "--list-adapters"}, "--frequency 50000000"},
        {{"--rigctl", "0"}, "--rigctl '0'"},
        {{"--rigctl", "65536"}, "--rigctl '65536'"},
        {{"--rigctl", "4532x"}, "--rigctl '4532x'"},
        {{"--rigctl", "localhost:4532"}, "--rigctl 'localhost:4532'"},
        {{"--rigctl", "1.2.3:4532"}, "--rigctl '1.2.3:4532'"},
        {{"--rigctl", "256.1.1.1:4532"}, "--rigctl '256.1.1.1:4532'"},
        {{"--rigctl", "::1:4532"}, "--rigctl '::1:4532'"},
        {{"--rigctl", "[::1]4532"}, "--rigctl '[::1]4532'"},
        {{"--rigctl", "[::1]:"}, "--rigctl '[::1]:'"},
        {{"--rigctl", "[127.0.0.1]:4532"}, "--rigctl '[127.0.0.1]:4532'"},
        {{"--rigctl", ":4532"}, "--rigctl ':4532'"},
        // Addresses no client can connect to: the message blames the address, not the port.
        {{"--rigctl", "224.0.0.1:4536"},
         "--rigctl '224.0.0.1:4536': 224.0.0.1 is a multicast or broadcast address, which no client "
         "can connect to; give an address of this computer, like 127.0.0.1:4536 or 0.0.0.0:4536."},
        {{"--rigctl", "239.255.255.250:4536"}, "239.255.255.250 is a multicast or broadcast address"},
        {{"--rigctl", "255.255.255.255:4537"}, "255.255.255.255 is a multicast or broadcast address"},
        {{"--rigctl", "[ff02::1]:4536"}, "ff02::1 is a multicast or broadcast address"},
        {{"--rigctl", "[::ffff:127.0.0.1]:4535"},
         "--rigctl '[::ffff:127.0.0.1]:4535' is an IPv4 address in IPv6 form; write it as IPv4: "
         "127.0.0.1:4535."},
        {{"--rigctl", "[::FFFF:7f00:1]:4535"}, "write it as IPv4: 127.0.0.1:4535."},
        {{"--rigctl", "4532", "--rigctl", "4533x"}, "--rigctl '4533x'"},
        {{"--rigctl", "1", "--rigctl", "2", "--rigctl", "3", "--rigctl", "4", "--rigctl", "5"},
         "--rigctl is given 5 times; there are at most 4 receivers, one port each."},
        {{"--iq-file", missing.c_str()}, missingNamed.c_str()},
        {{"--listen", "--iq-file", folder.c_str()}, folderNamed.c_str()},
        {{"--listen", "--iq-file", fifo.c_str()}, fifoNamed.c_str()},
        {{"--iq-file", "/dev/zero"}, "--iq-file '/dev/zero' cannot be read: it is a device, not a file."},
        {{"--iq-file="}, "--iq-file needs the name of a stereo WAV file of I/Q."},
        // Refused before the adapters are listed, as a bad frequency is.
        {{"--iq-file", missing.c_str(), "--list-adapters"}, "--iq-file '"},
        {{"--listen", "--simulate-band", "--iq-file", demo.c_str()},
         "--simulate-band and --iq-file both give the Listen window its I/Q; choose one."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Joined(c.args));
        const auto parsed = Parse(c.args);
        ASSERT_TRUE(std::holds_alternative<CommandLineError>(parsed));
        const CommandLineError& error = std::get<CommandLineError>(parsed);
        EXPECT_EQ(error.exitStatus, 2);
        const std::string message = error.message.toStdString();
        EXPECT_NE(message.find(c.named), std::string::npos) << message;
        EXPECT_TRUE(message.starts_with("VarnoxSDR: ")) << message;
        // The line breaks on both sides make the usage a line of its own after the fault.
        EXPECT_NE(message.find("\nUsage: VarnoxSDR [options]\n"), std::string::npos) << message;
    }
}

// Calls the endpoint parser directly, without the option handling around it.
TEST(CommandLine, RigctlAddresses)
{
    struct Case {
        const char* text;
        const char* address;
        quint16 port;
    };
    const Case cases[] = {
        {"4532", "127.0.0.1", 4532},
        {"1", "127.0.0.1", 1},
        {"0.0.0.0:65535", "0.0.0.0", 65535},
        {"192.168.1.5:4532", "192.168.1.5", 4532},
        {"[::1]:4532", "::1", 4532},
        {"[::]:4532", "::", 4532},
        {"[fe80::1:2]:4532", "fe80::1:2", 4532},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ParseRigctlEndpoint(QString::fromLatin1(c.text)),
                  (RigctlEndpoint{QString::fromLatin1(c.address), c.port}));
    }
}

TEST(CommandLine, HelpNamesEveryOptionAndVersionTheProject)
{
    const std::string help = HelpText().toStdString();
    EXPECT_TRUE(help.starts_with("Usage: VarnoxSDR [options]\n")) << help;
    // The list is written out by hand, so a new option is covered only once it is added here.
    for (const char* option : {"--help", "--version", "--list-adapters", "--adapter <serial>",
                               "--frequency <Hz>", "--rigctl <[address:]port>", "--stations", "--listen",
                               "--iq-file <file.wav>", "--simulate-band"})
        EXPECT_NE(help.find(option), std::string::npos) << option;
    // The search also matches inside "--platform", so neither spelling may appear in the help.
    EXPECT_EQ(help.find("-platform"), std::string::npos) << "Qt's options stay out of the help";
    // The three literals are joined at compile time, so VARNOX_VERSION has to be a macro that
    // expands to a string literal.
    EXPECT_EQ(VersionText().toStdString(), "VarnoxSDR " VARNOX_VERSION "\n");
}

}  // namespace
}  // namespace varnox
