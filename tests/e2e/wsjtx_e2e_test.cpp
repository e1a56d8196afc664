// WSJT-X itself against the real program's --rigctl, as a listener runs it beside a
// receiver: its rig "Hamlib NET rigctl", its split on "Rig", PTT by VOX (there is nothing
// to key). What WSJT-X sends, gets and makes of it is read from its own trace, where it
// logs hamlib's every exchange. Listening to the simulated band's FT8 through the audio
// for other programs, WSJT-X decodes it, and what it decoded is read from its ALL.TXT.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "ProgramWithSound.h"
#include "simulate/Band.h"

namespace varnox::e2e {
namespace {

std::size_t Occurrences(const std::string& text, const std::string& what)
{
    std::size_t count = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size()))
        ++count;
    return count;
}

// One line of ALL.TXT, as WSJT-X 2.6 writes a decoded message:
// "260102_063530    14.074 Rx FT8      4  0.1 1241 CQ DX G4ABC IO91".
struct Decode {
    std::string time, message;
    double dialMHz = 0, dtSeconds = 0;
    int snrDb = 0, audioHz = 0;
};

std::vector<Decode> DecodesIn(const std::string& allTxt)
{
    std::vector<Decode> decodes;
    std::istringstream lines(allTxt);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream fields(line);
        Decode d;
        std::string direction, mode;
        if (!(fields >> d.time >> d.dialMHz >> direction >> mode >> d.snrDb >> d.dtSeconds >> d.audioHz) ||
            direction != "Rx" || mode != "FT8")
            continue;
        std::getline(fields >> std::ws, d.message);
        decodes.push_back(d);
    }
    return decodes;
}

// The programs share the sound server of the test's own: the program's audio for other
// programs is what WSJT-X records, and nothing reaches the desktop's sound.
class WsjtxOnScreen : public ProgramWithSound {
protected:
    // WSJT-X closes on the window manager's request as on its close button, and only
    // then frees the shared memory it holds with its decoder.
    WsjtxOnScreen() { manager_ = VirtualScreen::Manager::Openbox; }

    void TearDown() override
    {
        if (HasFailure()) {
            std::printf("--- WSJT-X's output:\n%s\n", test::ReadFile(dir_.File("wsjtx.out")).c_str());
            const std::string trace = Trace();
            std::printf("--- the end of its trace (of %zu bytes):\n%s\n", trace.size(),
                        trace.substr(trace.size() > 4000 ? trace.size() - 4000 : 0).c_str());
            if (!allTxt_.empty())
                std::printf("--- its ALL.TXT:\n%s\n", test::ReadFile(allTxt_).c_str());
        }
        if (wsjtx_) {
            for (WindowId window : xdo_->VisibleNamed(MainTitle()))
                xdo_->RequestClose(window);
            const pid_t pid = wsjtx_->Pid();
            const bool closed = wsjtx_->WaitForExit(20s).has_value();
            wsjtx_.reset();
            if (!closed) {
                // A box of its own held it, and it was killed: what it shared with its
                // decoder (48 MB) stays in the system until removed.
                ADD_FAILURE() << "WSJT-X did not close";
                RemoveSharedMemoryOf(pid);
            }
        }
        ProgramWithSound::TearDown();
    }

    static void RemoveSharedMemoryOf(pid_t creator)
    {
        // "shmid owner cpid lpid", one segment a line.
        const CommandResult list = RunCommand({"ipcs", "-m", "-p"}, Environment::Inherited(), 10s);
        std::istringstream lines(list.output);
        for (std::string line; std::getline(lines, line);) {
            std::istringstream fields(line);
            std::string id, owner;
            long cpid = 0;
            if (fields >> id >> owner >> cpid && cpid == creator)
                RunCommand({"ipcrm", "-m", id}, Environment::Inherited(), 10s);
        }
    }

    // An instance name of this run's own, so that a WSJT-X the user runs meanwhile, or
    // another test's, has other shared memory.
    std::string Name() const { return "varnox-e2e-" + std::to_string(::getpid()); }
    std::string MainTitle() const { return "^WSJT-X - " + Name() + " +v"; }

    // WSJT-X in a home of its own, set up as the README says, pointed at the program; its
    // sound input, if given, that device (the monitor of the program's audio).
    void StartWsjtx(int port, const std::string& soundIn = "")
    {
        const std::string home = dir_.File("wsjtx-home");
        std::filesystem::create_directories(home + "/.config");
        std::filesystem::create_directories(home + "/run");
        ::chmod((home + "/run").c_str(), 0700);
        trace_ = dir_.File("wsjtx-trace.log");
        allTxt_ = home + "/.local/share/WSJT-X - " + Name() + "/ALL.TXT";
        std::ofstream ini(home + "/.config/WSJT-X - " + Name() + ".ini");
        ini << "[Configuration]\n"
               "Rig=Hamlib NET rigctl\n"
               "CATNetworkPort=127.0.0.1:" << port << "\n"
               R"(PTTMethod=@Variant(\0\0\0\x7f\0\0\0\x1eTransceiverFactory::PTTMethod\0\0\0\0\xfPTT_method_VOX\0))" "\n"
               R"(SplitMode=@Variant(\0\0\0\x7f\0\0\0\x1eTransceiverFactory::SplitMode\0\0\0\0\xfsplit_mode_rig\0))" "\n"
               "Polling=1\n"
               "MyCall=K1ABC\n"
               "MyGrid=FN42\n";
        if (!soundIn.empty()) {
            // Its mode "Data/Pkt": hamlib's PKTUSB, which the program takes as USB. (A hex
            // digit after an escape is escaped too, or Qt reads it as part of the number.)
            ini << R"(DataMode=@Variant(\0\0\0\x7f\0\0\0\x18\x43onfiguration::DataMode\0\0\0\0\xf\x64\x61ta_mode_data\0))" "\n"
                   "SoundInName=" << soundIn << "\nAudioInputChannel=Mono\n";
        }
        // FT8 is decoded over the range the Wide Graph shows: at five bins a pixel its
        // first width reaches past the highest signal (2420 Hz).
        ini << "\n[Common]\nMode=FT8\nTxFreq=1500\n"
               "\n[WideGraph]\nBinsPerPixel=5\nStartFreq=200\n";
        ini.close();
        // Everything WSJT-X logs, hamlib's trace of each command and reply among it.
        std::ofstream(home + "/.config/wsjtx_log_config.ini")
            << "[Core]\nDisableLogging=false\nFilter=\"%Severity% >= trace\"\n\n"
               "[Sinks.TextFile]\nDestination=TextFile\nFileName=\"" << trace_ << "\"\nAutoFlush=true\n"
               "Format=\"[%TimeStamp%][%Channel%][%Severity%] %Message%\"\n";
        Environment env = Environment::Inherited();
        env.Set("HOME", home)
            .Set("XDG_CONFIG_HOME", home + "/.config")
            .Set("XDG_DATA_HOME", home + "/.local/share")
            .Set("XDG_RUNTIME_DIR", home + "/run")
            // Its lock file and its decoder's files, which it leaves behind when killed.
            .Set("TMPDIR", home)
            .Set("DISPLAY", screen_->Display())
            .Unset("WAYLAND_DISPLAY")
            .Unset("QT_QPA_PLATFORM");
        wsjtx_ = std::make_unique<ChildProcess>(std::vector<std::string>{"wsjtx", "--rig-name=" + Name()}, env,
                                                dir_.File("wsjtx.out"));
    }

    std::string Trace() { return test::ReadFile(trace_); }

    // Waits for the trace to hold that text.
    void WaitForTrace(const std::string& what, std::chrono::milliseconds limit = 30s)
    {
        WaitFor("WSJT-X's trace to show " + what, [&] { return Trace().find(what) != std::string::npos; }, limit);
    }

    CommandResult Rigctl(const std::vector<std::string>& command, int port)
    {
        std::vector<std::string> argv{"rigctl", "-m", "2", "-r", "127.0.0.1:" + std::to_string(port)};
        argv.insert(argv.end(), command.begin(), command.end());
        Environment env = Environment::Inherited();
        env.Set("HOME", dir_.File(""));
        return RunCommand(argv, env, 30s);
    }

    // Waits for WSJT-X's main window and returns it.
    WindowId WaitForWsjtxWindow()
    {
        WindowId main = 0;
        WaitFor("WSJT-X's main window", [&] {
            const auto windows = xdo_->VisibleNamed(MainTitle());
            main = windows.empty() ? 0 : windows.front();
            return main != 0;
        });
        return main;
    }

    // What the connection must show after any session: one connection, no error, no
    // command refused, and polls all along.
    void ExpectAnUnbrokenConnection()
    {
        const std::string trace = Trace();
        EXPECT_EQ(Occurrences(trace, "rig_open entered"), 1u) << "WSJT-X reconnected";
        EXPECT_EQ(trace.find("handle_transceiver_failure"), std::string::npos) << "WSJT-X met a rig control error";
        EXPECT_EQ(trace.find("RPRT -"), std::string::npos) << "a command was refused";
        EXPECT_GE(Occurrences(trace, "netrigctl_get_freq called"), 5u) << "WSJT-X stopped polling";
    }

    std::unique_ptr<ChildProcess> wsjtx_;
    std::string trace_, allTxt_;
};

// It connects once, turns the split on (S 1 VFOB), moves the transmit frequency with the
// Tx offset and with the dial (I), and polls on without an error, a reconnect or a box.
// The split's frequency reaches no one: another client reads it back, the receiver stays.
TEST_F(WsjtxOnScreen, WithItsSplitOnTheRigItConnectsOnceAndNeverReconnects)
{
    const int port = LaunchedServing({"--frequency", "14074000"});
    StartWsjtx(port);
    WaitForTrace("finished start Transceiver::TransceiverState(online: yes");
    const WindowId main = WaitForWsjtxWindow();

    // Steps of 60 Hz take the Tx offset from 1500 Hz past 2000 Hz (nine of them, if none is
    // lost while the window takes the focus). WSJT-X puts the rig in split on a change of it,
    // and keeps its audio below 2000 Hz by moving the split's frequency 500 Hz up.
    const std::size_t streamsBefore = Wire().size();
    xdo_->Focus(main);
    for (int i = 0; i < 20 && Trace().find("tx_freq=14075500") == std::string::npos; ++i) {
        xdo_->Key("shift+F12");
        std::this_thread::sleep_for(150ms);
    }
    WaitForTrace("tx_freq=14075500", 5s);
    EXPECT_NE(Trace().find("rig_set_split_vfo returning(0)"), std::string::npos);
    EXPECT_EQ(Rigctl({"i", "f", "s"}, port).output, "14075500\n14075000\n1\nVFOB\n");
    EXPECT_EQ(Wire().size(), streamsBefore) << "the split's frequency went to the receiver";

    // The dial 2 kHz up: the receiver is tuned (F) and the split follows (I).
    xdo_->Focus(main);
    xdo_->Key("ctrl+shift+F12");
    WaitForTrace("tx_freq=14077500");
    EXPECT_EQ(Rigctl({"i"}, port).output, "14077500\n");

    std::this_thread::sleep_for(3s);  // three more polls
    ExpectAnUnbrokenConnection();
}

// Listening to the simulated band in USB with the audio for other programs on, as the
// README sets FT8 up, WSJT-X takes the monitor of "VarnoxSDR audio" as its input and the
// program as its rig in "Data/Pkt". Its dial moved 2 kHz up to 14074 kHz, it tunes the
// receiver there in PKTUSB, and decodes every FT8 message of the band within three
// cycles: each at its own audio frequency, and with its time offset within half a second,
// which it is only if the band's transmissions start on the 15 s UTC cycle that WSJT-X
// keeps by the system clock.
TEST_F(WsjtxOnScreen, ListeningToTheSimulatedBandItDecodesEveryFt8Message)
{
    std::map<std::string, int> sent;  // message, its lowest tone in Hz
    for (const Station& s : BuiltInBand().stations)
        if (s.mode == StationMode::Ft8 && s.hz == 14074000) sent[s.text] = s.audioHz;
    ASSERT_GE(sent.size(), 3u) << "the band has FT8 on 14074 kHz";

    // AGC off, and a gain that puts the noise at about 30 dB on WSJT-X's input meter.
    const std::filesystem::path settings = dir_.File("config") + "/VarnoxSDR/VarnoxSDR.conf";
    std::filesystem::create_directories(settings.parent_path());
    std::ofstream(settings) << "[Listen]\nmode=USB\npassband=3000\nagc=false\ngain=20\nprogramOutputs\\audio=true\n";
    const int port = LaunchedServing({"--listen", "--simulate-band", "--frequency", "14072000"});
    // WSJT-X picks its input when it starts: the device must be there by then.
    WaitFor("the device for other programs", [&] {
        const CommandResult sources = RunCommand({"pactl", "list", "short", "sources"}, Environment::Inherited(), 10s);
        return sources.output.find("varnoxsdr_audio.monitor") != std::string::npos;
    });
    StartWsjtx(port, "varnoxsdr_audio.monitor");
    WaitForTrace("finished start Transceiver::TransceiverState(online: yes");
    const WindowId main = WaitForWsjtxWindow();
    xdo_->Focus(main);
    xdo_->Key("ctrl+shift+F12");
    WaitForTrace("mode=PKTUSB");
    // Another client's reads are answered at once, so they may come before WSJT-X's sets.
    std::string tuned;
    EXPECT_TRUE(WaitUntil("the receiver tuned by WSJT-X", [&] {
        tuned = Rigctl({"f", "m"}, port).output;
        return tuned == "14074000\nUSB\n3000\n";
    }, 10s)) << tuned;

    std::map<std::string, Decode> heard;
    const bool all = WaitUntil("every message in WSJT-X's ALL.TXT", [&] {
        for (const Decode& d : DecodesIn(test::ReadFile(allTxt_)))
            if (d.dialMHz == 14.074) heard.emplace(d.message, d);
        return heard.size() >= sent.size();
    }, 50s);
    EXPECT_TRUE(all);
    for (const auto& [message, audioHz] : sent) {
        SCOPED_TRACE(message);
        const auto it = heard.find(message);
        if (it == heard.end()) {
            ADD_FAILURE() << "not decoded";
            continue;
        }
        EXPECT_NEAR(it->second.audioHz, audioHz, 5);
        EXPECT_LE(std::abs(it->second.dtSeconds), 0.5) << "off the UTC cycle";
    }
    EXPECT_EQ(heard.size(), sent.size()) << "and nothing else";

    ExpectAnUnbrokenConnection();
}

}  // namespace
}  // namespace varnox::e2e
