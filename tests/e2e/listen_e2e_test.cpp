// Listening with the real program: I/Q played into a sound server of the test's own, the
// program capturing it and playing the audio into a second sink, the audio recorded there
// and its tone found; hamlib's rigctl tuning and changing the mode meanwhile, and the
// sound server killed under it.
#include <gtest/gtest.h>

#include <csignal>
#include <cctype>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "ProgramWithSound.h"
#include "sound/WavFile.h"
#include "tests/dsp/Synth.h"

namespace varnox::e2e {
namespace {

constexpr int IqRate = 48000;
constexpr int AudioRate = dsp::ListenChain::kAudioRate;
constexpr std::chrono::milliseconds HearingLimit = 30s;

// Two seconds of a band around the local oscillator at 6060 kHz (count 1212), looped
// seamlessly (every frequency a whole number of cycles in it): an AM station with a
// 1 kHz tone at +15 kHz, where the dial stands at the start (6075 kHz), and one with a
// 400 Hz tone at -8 kHz.
test::IqBuffer Band()
{
    test::IqBuffer iq(2 * IqRate);
    test::AddAm(iq, IqRate, 15000, 0.2, 1000, 0.5);
    test::AddAm(iq, IqRate, -8000, 0.2, 400, 0.5);
    test::AddNoise(iq, 0.001);
    return iq;
}

// A second of a stereo monitor as I/Q (I left, Q right), and its spectrum in dBFS with
// bins of 5.86 Hz, 0 Hz in the middle.
std::vector<float> IqSpectrum(const std::string& monitor)
{
    const pa_sample_spec format{PA_SAMPLE_FLOAT32LE, static_cast<std::uint32_t>(AudioRate), 2};
    int error = 0;
    pa_simple* stream = pa_simple_new(nullptr, "varnox-e2e-iq", PA_STREAM_RECORD, monitor.c_str(), "I/Q", &format,
                                      nullptr, nullptr, &error);
    if (!stream)
        throw std::runtime_error(std::string("cannot record from ") + monitor + ": " + pa_strerror(error));
    std::vector<std::complex<float>> iq(AudioRate);
    const int read = pa_simple_read(stream, iq.data(), iq.size() * sizeof(iq[0]), &error);
    pa_simple_free(stream);
    if (read < 0)
        throw std::runtime_error(std::string("recording failed: ") + pa_strerror(error));
    dsp::Spectrum spectrum(AudioRate, 6, 8192, 1.0f);
    spectrum.process({iq.data() + iq.size() - 8192, 8192});
    return spectrum.Latest().dbfs;
}

// The strongest tone between 100 Hz and 3 kHz in half a second of the program's audio,
// to a bin (about 6 Hz); 0 when nothing stands 6 dB above the rest of that range (a
// sideband of a carrier heard in USB is 12 dB below it).
double HeardTone(const std::string& monitor)
{
    const std::vector<float> audio = Record(monitor, AudioRate / 2);
    const test::AudioSpectrum spectrum = test::AnalyseAudio(audio, 0);
    double toneHz = 0;
    float peak = -300;
    for (std::size_t k = 0; k < spectrum.db.size(); ++k) {
        const double hz = static_cast<double>(k) * spectrum.binHz;
        if (hz >= 100 && hz <= 3000 && spectrum.db[k] > peak) {
            peak = spectrum.db[k];
            toneHz = hz;
        }
    }
    const float rest = spectrum.StrongestApartFrom(toneHz, 40, 100);
    return peak - rest >= 6 ? toneHz : 0;
}

bool Near(double heardHz, double wantedHz) { return std::abs(heardHz - wantedHz) <= 15; }

class ListeningOnScreen : public ProgramWithSound {
protected:
    void PlayBand() { player_ = std::make_unique<test::IqPlayer>("iq", IqRate, Band()); }

    // Listening, with remote control on a free loopback port, and these arguments.
    void Listening(const std::vector<std::string>& args = {})
    {
        std::vector<std::string> all{"--listen"};
        all.insert(all.end(), args.begin(), args.end());
        port_ = LaunchedServing(all);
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

    // Waits until that tone is what the program plays; the last tone heard otherwise.
    double Hear(double wantedHz)
    {
        double heard = 0;
        WaitUntil(std::to_string(wantedHz) + " Hz heard", [&] {
            heard = HeardTone("audio.monitor");
            return Near(heard, wantedHz);
        }, HearingLimit);
        return heard;
    }

    // A file in the program's own data folder (schedules, memories).
    void WriteData(const std::string& name, const std::string& text)
    {
        const std::filesystem::path path = dir_.File("data") + "/VarnoxSDR/" + name;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << text;
    }

    // The band as a WAV file the program plays, looping.
    std::string BandFile()
    {
        const test::IqBuffer band = Band();
        const std::string file = dir_.File("band.wav");
        WavWriter writer;
        std::string error;
        EXPECT_TRUE(writer.Open(file, IqRate, WavSampleFormat::Float32, &error)) << error;
        EXPECT_TRUE(writer.Write(band.data(), band.size(), &error)) << error;
        EXPECT_TRUE(writer.Close(&error)) << error;
        return file;
    }

    // Keys in a window of the program's, by its title, coming to it from the main window
    // (the Stations window then has the keyboard in its frequency field).
    void KeysIn(const std::string& title, const std::vector<std::string>& steps)
    {
        for (WindowId main : xdo_->VisibleNamed("^Varnox SDR Tuning$"))
            xdo_->Focus(main);
        WindowId window = 0;
        WaitFor("the " + title + " window", [&] {
            const auto windows = xdo_->VisibleNamed("^" + title + "$");
            if (!windows.empty())
                window = windows.front();
            return window != 0;
        });
        xdo_->Focus(window);
        for (const std::string& step : steps) {
            if (step.starts_with("key:"))
                xdo_->Key(step.substr(4));
            else
                xdo_->Type(step);
        }
    }

    // Waits until rigctl reads that frequency; what it read last otherwise.
    std::string DialReads(const std::string& hz)
    {
        std::string read;
        WaitUntil("the dial at " + hz, [&] {
            read = Rigctl({"f"}).output;
            return read == hz + "\n";
        });
        return read;
    }

    // The program's recording of I/Q in the home folder, which the sound server made the
    // test's own; empty while there is none.
    static std::filesystem::path Recording()
    {
        for (const auto& entry : std::filesystem::directory_iterator(std::getenv("HOME")))
            if (entry.path().filename().string().starts_with("VarnoxSDR-") && entry.path().extension() == ".wav")
                return entry.path();
        return {};
    }

    // Whether the program has a capture stream open on the sound server.
    bool Capturing()
    {
        const CommandResult list = RunCommand({"pactl", "list", "source-outputs"}, Environment::Inherited(), 10s);
        return list.output.find("application.name = \"VarnoxSDR\"") != std::string::npos;
    }

    // The program's settings file, as a listener's earlier run left it.
    void WriteSettings(const std::string& text)
    {
        const std::filesystem::path path = dir_.File("config") + "/VarnoxSDR/VarnoxSDR.conf";
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << text;
    }

    // How many modules of the sound server make a sink of that name.
    int ModulesMaking(const std::string& sink)
    {
        const CommandResult list = RunCommand({"pactl", "list", "short", "modules"}, Environment::Inherited(), 10s);
        int count = 0;
        for (std::size_t at = 0; (at = list.output.find("sink_name=" + sink, at)) != std::string::npos; ++at)
            if (at + 10 + sink.size() >= list.output.size() || std::isspace(static_cast<unsigned char>(list.output[at + 10 + sink.size()])))
                ++count;
        return count;
    }

    int port_ = 0;
};

// Within the offset's reach the dial moves in the I/Q and nothing goes to the adapter;
// beyond it the receiver tunes first. The mode changes what a carrier beside the dial
// sounds like: AM hears the station's 1 kHz tone, USB the carrier's beat 700 Hz above.
TEST_F(ListeningOnScreen, RigctlTuningAndModeChangeWhatIsHeard)
{
    PlayBand();
    ASSERT_TRUE(player_->Playing());
    Listening();
    const struct {
        std::vector<std::string> command;
        std::vector<std::string> sent;  // streams, decoded
        double toneHz;
        const char* readBack;  // rigctl's f afterwards: the dial
    } steps[] = {
        {{}, {}, 1000, "6075000\n"},
        // LO 7035 kHz, the dial at the present offset, +15 kHz.
        {{"F", "7050000"}, {TuningText(1407)}, 1000, "7050000\n"},
        {{"F", "7027000"}, {}, 400, "7027000\n"},
        {{"F", "7049300"}, {}, 1000, "7049300\n"},
        {{"M", "USB", "0"}, {}, 700, "7049300\n"},
        {{"M", "AM", "0"}, {}, 1000, "7049300\n"},
    };
    for (const auto& step : steps) {
        std::string what;
        for (const std::string& word : step.command)
            what += word + " ";
        SCOPED_TRACE(what.empty() ? "at the start" : what);
        const std::size_t before = Wire().size();
        if (!step.command.empty()) {
            const CommandResult run = Rigctl(step.command);
            EXPECT_EQ(run.exitCode, 0) << run.output << run.errors;
        }
        EXPECT_PRED2(Near, Hear(step.toneHz), step.toneHz);
        // rigctl has its answer once the set's streams are all out.
        const auto streams = Wire();
        EXPECT_EQ(Texts({streams.begin() + static_cast<std::ptrdiff_t>(std::min(before, streams.size())), streams.end()}),
                  step.sent);
        EXPECT_EQ(Rigctl({"f"}).output, step.readBack);
    }
    EXPECT_TRUE(Capturing());
    EXPECT_EQ(ModulesMaking("varnoxsdr_audio") + ModulesMaking("varnoxsdr_iq"), 0) << "none unless asked for";
    // What a screen reader reads of the dial and of the losses: their text.
    const auto nodes = Tree();
    EXPECT_TRUE(nodes.contains("Dial: 7049.300 kHz"));
    EXPECT_TRUE(std::any_of(nodes.begin(), nodes.end(), [](const auto& node) { return node.first.starts_with("Lost: "); }));
}

// The meter as a rig client reads it, on the station at the dial: AM with a carrier of
// amplitude 0.2 and 50 % modulation has a mean power of 0.2^2 * (1 + 0.5^2 / 2), -13.5 dBFS,
// all of it inside AM's 6 kHz. The meter's calibration (-20 dBm at 0 dBFS) makes that
// -33.5 dBm, S9+40 (STRENGTH 40); RAWSTR counts half dB from -127.5 dBFS, 228.
TEST_F(ListeningOnScreen, TheMeterReadsTheStationAtTheDial)
{
    Listening({"--iq-file", BandFile()});
    ASSERT_EQ(Rigctl({"M", "AM", "0"}).exitCode, 0);
    std::string read;
    const bool settled = WaitUntil("the meter on the station", [&] {
        read = Rigctl({"l", "STRENGTH", "l", "RAWSTR"}).output;
        int strength = 0, raw = 0;
        return std::sscanf(read.c_str(), "%d\n%d\n", &strength, &raw) == 2 && std::abs(strength - 40) <= 1 &&
               std::abs(raw - 228) <= 2;
    });
    EXPECT_TRUE(settled) << "read " << read;
    // The neighbour 23 kHz away, where the dial goes next, is as strong: the meter follows.
    ASSERT_EQ(Rigctl({"F", "6052000"}).exitCode, 0);
    EXPECT_TRUE(WaitUntil("the meter on the neighbour", [&] {
        read = Rigctl({"l", "STRENGTH"}).output;
        return std::abs(std::atoi(read.c_str()) - 40) <= 1;
    })) << "read " << read;
    ASSERT_EQ(Rigctl({"F", "6064000"}).exitCode, 0);
    EXPECT_TRUE(WaitUntil("the meter between them", [&] {
        read = Rigctl({"l", "STRENGTH"}).output;
        return std::atoi(read.c_str()) < 10;
    })) << "read " << read;
}

// A logger's set leaves the dial between whole kHz; whatever front end then asks for a
// frequency, the dial lands on it to the Hz, and the Stations window says where it went.
TEST_F(ListeningOnScreen, EveryFrontEndPutsTheDialOnTheFrequencyAsked)
{
    const std::string header =
        "kHz:75;Time(UTC):93;Days:59;ITU:49;Station:201;Lng:49;Target:62;Remarks:135;P:35;Start:60;Stop:60;\n";
    WriteData("schedules/sked-test.csv", header + "9420;0000-2400;;G;Kappa Relay;E;Eu;;1;;\n");
    WriteData("memories.csv", header + "9505;0000-2400;;;Evening net;;;;;;;\n");
    Listening({"--iq-file", BandFile(), "--stations"});
    // The search is three tab stops from the frequency field (width, all times, search).

    const struct {
        const char* name;
        const char* window;
        std::vector<std::string> keys;
        const char* dial;
    } askers[] = {
        {"the frequency field", "Stations", {"9500", "key:Return"}, "9500000"},
        {"a schedule line", "Stations", {"key:Tab", "key:Tab", "key:Tab", "key:ctrl+a", "Kappa", "key:Tab", "key:Return"}, "9420000"},
        {"a memory", "Stations", {"key:Tab", "key:Tab", "key:Tab", "key:ctrl+a", "Evening", "key:Tab", "key:Return"}, "9505000"},
        {"the Listen window's keys", "Listen", {"key:Prior"}, "6076300"},
    };
    for (const auto& asker : askers) {
        SCOPED_TRACE(asker.name);
        ASSERT_EQ(Rigctl({"F", "6075300"}).exitCode, 0);
        EXPECT_EQ(DialReads("6075300"), "6075300\n");
        KeysIn(asker.window, asker.keys);
        EXPECT_EQ(DialReads(asker.dial), std::string(asker.dial) + "\n");
        if (std::string(asker.name) == "the frequency field") {
            EXPECT_TRUE(WaitUntil("the Stations window to say so", [&] { return Tree().contains("Tuned to 9500 kHz"); }));
        }
    }
}

// With "Audio for other programs" ticked (kept from an earlier run), listening makes the
// sound device "VarnoxSDR audio": its monitor carries the station's tone for a decoder,
// while the speakers go on playing it. A run killed with SIGKILL leaves the device behind;
// the next run uses that one rather than make a second, and removes it when it ends.
TEST_F(ListeningOnScreen, TheAudioForOtherProgramsIsADeviceThatACrashDoesNotDuplicate)
{
    PlayBand();
    WriteSettings("[Listen]\nprogramOutputs\\audio=true\n");
    const std::string monitor = "varnoxsdr_audio.monitor";
    const auto decoderHears = [&] {
        return WaitUntil("the tone on " + monitor, [&] { return ModulesMaking("varnoxsdr_audio") > 0 && Near(HeardTone(monitor), 1000); },
                         HearingLimit);
    };
    for (const char* run : {"the first run", "after a crash"}) {
        SCOPED_TRACE(run);
        Listening();
        EXPECT_TRUE(decoderHears());
        EXPECT_PRED2(Near, Hear(1000), 1000) << "the speakers play meanwhile";
        EXPECT_EQ(ModulesMaking("varnoxsdr_audio"), 1);
        const CommandResult sinks = RunCommand({"pactl", "list", "sinks"}, Environment::Inherited(), 10s);
        EXPECT_NE(sinks.output.find("Description: VarnoxSDR audio"), std::string::npos) << "picked by that name";
        if (std::string(run) == "the first run") {
            program_->Signal(SIGKILL);
            EXPECT_EQ(program_->WaitForExit(10s), std::optional<int>(-1));
            EXPECT_EQ(ModulesMaking("varnoxsdr_audio"), 1) << "left behind by the crash";
        }
    }
    program_->Signal(SIGTERM);
    EXPECT_EQ(program_->WaitForExit(10s), std::optional<int>(0));
    EXPECT_EQ(ModulesMaking("varnoxsdr_audio"), 0) << "removed at the program's end";
}

// "I/Q for other programs" with the dial put at +12 kHz, as a DRM decoder wants it: the
// station on the dial (+15 kHz from the local oscillator) comes out at +12 kHz to the bin,
// the one at -8 kHz at -11 kHz, and nothing stays where it was.
TEST_F(ListeningOnScreen, TheIqForOtherProgramsHasTheDialWhereItWasAskedFor)
{
    PlayBand();
    WriteSettings("[Listen]\nprogramOutputs\\iq=true\nprogramOutputs\\iqOffsetHz=12000\n");
    Listening();
    const auto level = [](const std::vector<float>& dbfs, double hz) {
        const double bin = double(AudioRate) / static_cast<double>(dbfs.size());
        return dbfs[dbfs.size() / 2 + static_cast<std::size_t>(std::lround(hz / bin))];
    };
    std::vector<float> dbfs;
    EXPECT_TRUE(WaitUntil("the stations in the I/Q", [&] {
        if (ModulesMaking("varnoxsdr_iq") == 0) return false;
        dbfs = IqSpectrum("varnoxsdr_iq.monitor");
        return level(dbfs, 12000) > -40;
    }, HearingLimit));
    ASSERT_FALSE(dbfs.empty());
    const float carrier = level(dbfs, 12000);
    const auto near = dbfs.begin() + static_cast<long>(dbfs.size() / 2 + 2048 - 40);
    EXPECT_EQ(std::max_element(near, near + 81) - near, 40) << "the station on the dial at 12000 Hz, to the bin";
    EXPECT_GT(level(dbfs, -11000), carrier - 3);
    EXPECT_LT(level(dbfs, 15000), carrier - 40);
    EXPECT_LT(level(dbfs, -8000), carrier - 40);
}

// A screen reader's action on Listen and Record (no mouse, no key) does what it shows.
TEST_F(ListeningOnScreen, ListenAndRecordWorkByAScreenReadersAction)
{
    Listening({"--iq-file", BandFile()});
    EXPECT_PRED2(Near, Hear(1000), 1000);
    const auto act = [&](const std::string& name) {
        const CommandResult run = RunCommand(Probe({"act", "VarnoxSDR", name}), ProbeEnv(), 60s);
        EXPECT_EQ(run.exitCode, 0) << run.output << run.errors;
    };
    act("Listen");
    EXPECT_TRUE(WaitUntil("listening to stop", [&] { return Tree().contains("Not listening."); }));
    act("Listen");
    EXPECT_TRUE(WaitUntil("listening again", [&] {
        for (const auto& [name, node] : Tree())
            if (name.starts_with("Listening at"))
                return true;
        return false;
    }));
    act("Record I/Q");
    EXPECT_TRUE(WaitUntil("a recording", [&] { return !Recording().empty(); }));
}

// A screen reader adds a receiver by the button's action and hears it said; each one is a
// radio button named by its number, dial and mode, and its action chooses it.
TEST_F(ListeningOnScreen, AScreenReaderAddsAndChoosesAReceiver)
{
    Listening({"--iq-file", BandFile()});
    const auto act = [&](const std::string& name) {
        const CommandResult run = RunCommand(Probe({"act", "VarnoxSDR", name}), ProbeEnv(), 60s);
        EXPECT_EQ(run.exitCode, 0) << run.output << run.errors;
    };
    // The receiver numbered so, as the tree has it now.
    const auto receiver = [&](const std::string& number) -> std::optional<Node> {
        for (const auto& [name, node] : Tree())
            if (node.role == "radio button" && name.starts_with(number + ": "))
                return node;
        return std::nullopt;
    };
    act("Add receiver");
    EXPECT_TRUE(WaitUntil("the new receiver said", [&] {
        for (const auto& [name, node] : Tree())
            if (name.starts_with("Receiver 2: ") && name.ends_with(", added and chosen."))
                return true;
        return false;
    }));
    // The announcement and the buttons' states reach the tree each in its own event.
    EXPECT_TRUE(WaitUntil("the new receiver chosen", [&] {
        const std::optional<Node> now = receiver("2");
        return now && now->Has("checked");
    }));
    const std::optional<Node> first = receiver("1");
    ASSERT_TRUE(first);
    EXPECT_FALSE(first->Has("checked"));
    act(first->name);
    EXPECT_TRUE(WaitUntil("the first chosen", [&] {
        const std::optional<Node> now = receiver("1");
        return now && now->Has("checked");
    }));
}

// A digital-mode user's start frequency is the dial's, to the Hz, not the readout's kHz.
TEST_F(ListeningOnScreen, AStartFrequencyWhileListeningIsTheDials)
{
    Listening({"--iq-file", BandFile(), "--frequency", "14074000"});
    EXPECT_EQ(DialReads("14074000"), "14074000\n");
    EXPECT_TRUE(WaitUntil("the dial shown", [&] { return Tree().contains("Dial: 14074.000 kHz"); }));
}

// A WAV file of the same band gives the same tone, and the sound server only plays it.
TEST_F(ListeningOnScreen, AnIqFileIsHeardWithoutCapturingFromTheSoundServer)
{
    const std::string file = BandFile();
    Listening({"--iq-file", file});
    EXPECT_PRED2(Near, Hear(1000), 1000);
    EXPECT_FALSE(Capturing());
}

// --simulate-band: the program hears the simulated band where rigctl tunes it, and the
// sound server only plays. In CW a carrier on the dial is CW's tone: at the start the
// broadcast on 6075 kHz, then nothing on 7030 kHz, then the call keyed on 7025 kHz.
TEST_F(ListeningOnScreen, TheSimulatedBandIsHeardWhereverTheReceiverIsTuned)
{
    Listening({"--simulate-band"});
    ASSERT_EQ(Rigctl({"M", "CW", "0"}).exitCode, 0);
    EXPECT_PRED2(Near, Hear(CwToneHz), CwToneHz) << "the carrier of 6075 kHz";
    ASSERT_EQ(Rigctl({"F", "7030000"}).exitCode, 0);
    EXPECT_TRUE(WaitUntil("only noise on 7030 kHz", [&] { return HeardTone("audio.monitor") == 0; }, HearingLimit));
    ASSERT_EQ(Rigctl({"F", "7025000"}).exitCode, 0);
    EXPECT_PRED2(Near, Hear(CwToneHz), CwToneHz) << "the call keyed on 7025 kHz";
    EXPECT_FALSE(Capturing());
}

// A termination signal while the Listen window records ends the program at once, as it
// does without that window, and the recording is whole: its header covers all of it.
TEST_F(ListeningOnScreen, ATerminationSignalWhileRecordingEndsTheProgramWithTheRecordingWhole)
{
    const std::string file = BandFile();
    Listening({"--iq-file", file});
    EXPECT_PRED2(Near, Hear(1000), 1000);
    const std::vector<WindowId> listen = xdo_->VisibleNamed("^Listen$");
    ASSERT_EQ(listen.size(), 1u);
    xdo_->Focus(listen.front());
    xdo_->Key("alt+r");  // Record I/Q
    std::filesystem::path recording;
    ASSERT_TRUE(WaitUntil("a recording of more than a second", [&] {
        recording = Recording();
        std::error_code none;
        return !recording.empty() && std::filesystem::file_size(recording, none) > 80 + 4 * IqRate;
    }));
    program_->Signal(SIGTERM);
    EXPECT_EQ(program_->WaitForExit(10s), std::optional<int>(0)) << "the program ends with the main window";

    WavReader reader;
    std::string error;
    ASSERT_TRUE(reader.Open(recording.string(), false, &error)) << error;
    EXPECT_GT(reader.Frames(), static_cast<std::uint64_t>(IqRate));
    EXPECT_EQ(std::filesystem::file_size(recording), 80 + 4 * reader.Frames()) << "the header covers the whole file";
}

// The sound server dies while the program listens: the program carries on, still takes
// remote control and tunes, and the Listen window says that listening waits for it.
TEST_F(ListeningOnScreen, TheSoundServerKilledWhileListeningIsToldAndTheProgramCarriesOn)
{
    PlayBand();
    Listening();
    EXPECT_PRED2(Near, Hear(1000), 1000);
    const std::string heard = dir_.File("heard");
    ChildProcess watcher(Probe({"watch", "VarnoxSDR", "-", "1", "60"}), ProbeEnv(), heard);
    ASSERT_TRUE(WaitUntil("the probe listening", [&] { return Read(heard).find("ready\n") != std::string::npos; }, 40s))
        << Read(heard).substr(0, 3000);
    player_.reset();
    sound_->Kill();

    // What a screen reader speaks: the status as a notification.
    const std::string told = "notification Listening paused: waiting for the sound server";
    EXPECT_TRUE(WaitUntil("the Listen window to tell", [&] { return Read(heard).find(told) != std::string::npos; },
                          HearingLimit)) << Read(heard);
    EXPECT_TRUE(program_->Running());
    EXPECT_TRUE(MainWindowVisible());
    EXPECT_FALSE(xdo_->VisibleNamed("^Listen$").empty());

    EXPECT_EQ(Rigctl({"f"}).output, "6075000\n");
    const std::size_t before = Wire().size();
    EXPECT_EQ(Rigctl({"F", "7050000"}).exitCode, 0);
    const auto streams = Wire();
    EXPECT_EQ(Texts({streams.begin() + static_cast<std::ptrdiff_t>(std::min(before, streams.size())), streams.end()}),
              std::vector<std::string>{TuningText(1407)});
}

}  // namespace
}  // namespace varnox::e2e
