// The listening engine's outputs for other programs through a sound server of the test's
// own: the audio and the I/Q on null sinks the program makes, read from their monitors as
// a decoder would, while the listener's output keeps playing; a sink left by a crash used
// again; a server that cannot make them.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <thread>

#include "dsp/Spectrum.h"
#include "sound/ListenEngine.h"
#include "sound/VirtualDevice.h"
#include "tests/dsp/Synth.h"
#include "tests/sound/PacedTone.h"
#include "tests/sound/PulseServer.h"

namespace varnox {
namespace {

using namespace std::chrono_literals;

const VirtualDeviceSpec kAudio{"varnoxsdr_audio", "VarnoxSDR audio", 1, 48000};
const VirtualDeviceSpec kIq{"varnoxsdr_iq", "VarnoxSDR I/Q", 2, 48000};

// A second of a monitor, as a decoder reads it, from the first block on.
std::vector<std::complex<float>> Monitor(const std::string& sink)
{
    auto ear = OpenPulseIqSource(sink + ".monitor", 48000, false, "varnox-test-decoder");
    std::string error;
    if (!ear->Start(&error)) return {};
    std::vector<std::complex<float>> got;
    std::vector<std::complex<float>> block(4800);
    const auto until = std::chrono::steady_clock::now() + 5s;
    while (got.size() < 48000 && std::chrono::steady_clock::now() < until) {
        const long n = ear->Read(block.data(), block.size(), 100ms);
        if (n < 0) break;
        got.insert(got.end(), block.begin(), block.begin() + n);
    }
    return got;
}

// The strongest bin of the last 8192 samples (bins of 5.86 Hz), in Hz from the centre.
double PeakHz(const std::vector<std::complex<float>>& iq)
{
    if (iq.size() < 8192) return 1e9;
    dsp::Spectrum spectrum(48000, 6, 8192, 1.0f);
    spectrum.process({iq.data() + iq.size() - 8192, 8192});
    const auto& dbfs = spectrum.Latest().dbfs;
    const auto peak = std::max_element(dbfs.begin(), dbfs.end()) - dbfs.begin();
    return static_cast<double>(peak - static_cast<long>(dbfs.size() / 2)) * 48000.0 / static_cast<double>(dbfs.size());
}

double Rms(const std::vector<std::complex<float>>& audio)
{
    double sum = 0;
    for (const auto& s : audio) sum += s.real() * s.real();
    return audio.empty() ? 0 : std::sqrt(sum / static_cast<double>(audio.size()));
}

// 1 kHz, the AM station's tone, stands out of a monitor's left channel.
bool ToneIn(const std::vector<std::complex<float>>& heard)
{
    std::vector<float> left;
    for (const auto& s : heard) left.push_back(s.real());
    if (left.size() < 12000) return false;
    const auto spectrum = test::AnalyseAudio(std::vector<float>(left.end() - 12000, left.end()), 0);
    return spectrum.At(1000) - spectrum.StrongestApartFrom(1000, 50, 50) > 20;
}

// Which of the two stations' tones stand out of a monitor's left channel, 20 dB above the rest.
struct Heard {
    bool first = false;   // 1 kHz
    bool second = false;  // 2.5 kHz
};
Heard TonesIn(const std::vector<std::complex<float>>& heard)
{
    std::vector<float> left;
    for (const auto& s : heard) left.push_back(s.real());
    if (left.size() < 12000) return {};
    const auto spectrum = test::AnalyseAudio(std::vector<float>(left.end() - 12000, left.end()), 0);
    float rest = -300;
    for (std::size_t k = 0; k < spectrum.db.size(); ++k) {
        const double f = static_cast<double>(k) * spectrum.binHz;
        if (f > 100 && std::abs(f - 1000) > 50 && std::abs(f - 2000) > 50 && std::abs(f - test::PacedTone::kSecondToneHz) > 50)
            rest = std::max(rest, spectrum.db[k]);
    }
    return {spectrum.At(1000) > rest + 20, spectrum.At(test::PacedTone::kSecondToneHz) > rest + 20};
}

bool Listed(const std::string& sink)
{
    std::string error;
    for (const SoundDevice& d : ListOutputs(&error))
        if (d.name == sink) return true;
    return false;
}

int ModulesMaking(const std::string& sink)
{
    FILE* out = ::popen("pactl list short modules 2>/dev/null", "r");
    int count = 0;
    char line[1024];
    while (out && std::fgets(line, sizeof line, out)) {
        std::string text(line);
        for (char& c : text)
            if (c == '\t' || c == '\n') c = ' ';
        if (text.find("sink_name=" + sink + " ") != std::string::npos) ++count;
    }
    if (out) ::pclose(out);
    return count;
}

ListenStatus WaitUntilRunning(const ListenEngine& engine)
{
    const auto until = std::chrono::steady_clock::now() + 10s;
    while (engine.Status().state == ListenState::Starting && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(10ms);
    return engine.Status();
}

class OutputsForOtherPrograms : public testing::Test {
protected:
    void Listen(ListenEngine& engine, int rate, double carrierHz, bool audio, bool iq)
    {
        ListenSettings settings = SettingsFor(Mode::Am);
        settings.volume = 0.05f;  // the listener's speakers turned down: the decoders' level stays
        engine.ApplySettings(settings);
        engine.SetDialFromLocalOscillatorHz(static_cast<int>(carrierHz));
        ListenOutputs outputs;
        if (audio) outputs.audio = OnVirtualDevice(audio_, OpenPulseAudioSink(kAudio.sinkName, "varnox-test", "Audio"));
        if (iq) outputs.iq = OnVirtualDevice(iq_, OpenPulseIqSink(kIq.sinkName, "varnox-test", "I/Q"));
        engine.Start(std::make_unique<test::PacedTone>(rate, 0, carrierHz), OpenPulseAudioSink("audio", "varnox-test"),
                     std::move(outputs));
    }

    test::PulseServer server_;
    std::shared_ptr<VirtualDevice> audio_ = std::make_shared<VirtualDevice>(kAudio, "varnox-test");
    std::shared_ptr<VirtualDevice> iq_ = std::make_shared<VirtualDevice>(kIq, "varnox-test");
};

// The decoder's audio at unity while the speakers play it turned down; the I/Q with the
// chosen frequency where it was asked for, to the bin (5.86 Hz), on either side of the
// centre; both devices there until the program lets them go, and gone after.
TEST_F(OutputsForOtherPrograms, CarryTheAudioAndTheIqWhileTheSpeakersPlay)
{
    ASSERT_TRUE(server_.Up()) << server_.Log();
    const struct {
        int rate;
        double carrierHz;  // from the local oscillator
        int shiftHz;       // the frequency put at 0 Hz in the I/Q out
        double heardHz;    // where the carrier is in the I/Q out
    } cases[] = {
        {96000, 15000, 3000, 12000},      // 12 kHz, where a DRM decoder wants its station
        {192000, -40000, -37000, -3000},  // below the centre: I and Q the right way round
        {48000, 7000, 0, 7000},           // as it comes
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.rate) + " Hz, carrier " + std::to_string(c.carrierHz));
        ListenEngine engine;
        engine.SetIqOutShiftHz(c.shiftHz);
        Listen(engine, c.rate, c.carrierHz, true, true);
        const ListenStatus status = WaitUntilRunning(engine);
        ASSERT_EQ(status.state, ListenState::Running) << status.message;
        EXPECT_TRUE(status.audioOut.running) << status.audioOut.error;
        EXPECT_TRUE(status.iqOut.running) << status.iqOut.error;
        const auto iq = Monitor(kIq.sinkName);
        EXPECT_NEAR(PeakHz(iq), c.heardHz, 48000.0 / 8192 / 2);
        const auto decoder = Monitor(kAudio.sinkName);
        const auto speakers = Monitor("audio");
        EXPECT_TRUE(ToneIn(decoder));
        EXPECT_TRUE(ToneIn(speakers)) << "the speakers play meanwhile";
        EXPECT_GT(Rms(decoder), 5 * Rms(speakers)) << "each output at its own level";
        engine.Stop();
        EXPECT_TRUE(Listed(kAudio.sinkName) && Listed(kIq.sinkName)) << "kept for the next listening";
    }
    EXPECT_EQ(ModulesMaking(kAudio.sinkName), 1) << "made once, used again";
    audio_.reset();
    iq_.reset();
    EXPECT_FALSE(Listed(kAudio.sinkName));
    EXPECT_FALSE(Listed(kIq.sinkName));
}

// A second receiver on another station of the same I/Q: mixed into the speakers beside the
// first, or alone on its own device ("VarnoxSDR audio 2") while the speakers keep the first.
TEST_F(OutputsForOtherPrograms, ASecondReceiverIsHeardInTheSpeakersOrOnItsOwnDevice)
{
    ASSERT_TRUE(server_.Up()) << server_.Log();
    const VirtualDeviceSpec second{"varnoxsdr_audio_2", "VarnoxSDR audio 2", 1, 48000};
    auto device = std::make_shared<VirtualDevice>(second, "varnox-test");
    for (const bool own : {false, true}) {
        SCOPED_TRACE(own ? "its own device" : "mixed");
        ListenEngine engine;
        engine.ApplySettings(SettingsFor(Mode::Am));
        engine.SetDialFromLocalOscillatorHz(15000);
        engine.SideTarget(2).ApplySettings(SettingsFor(Mode::Am));
        engine.SideTarget(2).SetDialFromLocalOscillatorHz(-30000);
        engine.SetSideActive(2, true);
        ListenOutputs outputs;
        if (own) outputs.side[0] = OnVirtualDevice(device, OpenPulseAudioSink(second.sinkName, "varnox-test", "Receiver 2"));
        engine.Start(std::make_unique<test::PacedTone>(96000, 0, 15000, -30000), OpenPulseAudioSink("audio", "varnox-test"),
                     std::move(outputs));
        const ListenStatus status = WaitUntilRunning(engine);
        ASSERT_EQ(status.state, ListenState::Running) << status.message;
        EXPECT_EQ(status.sideOut[0].running, own) << status.sideOut[0].error;
        const Heard speakers = TonesIn(Monitor("audio"));
        EXPECT_TRUE(speakers.first);
        EXPECT_EQ(speakers.second, !own);
        if (own) {
            const Heard its = TonesIn(Monitor(second.sinkName));
            EXPECT_TRUE(its.second);
            EXPECT_FALSE(its.first);
        }
        ASSERT_TRUE(engine.SideReadings(2).has_value());
        EXPECT_NEAR(engine.SideReadings(2)->signalDbfs, engine.Readings()->signalDbfs, 2) << "as strong as the first";
        // Off, it is silent and reads nothing; the speakers keep the first.
        engine.SetSideActive(2, false);
        EXPECT_FALSE(engine.SideReadings(2).has_value());
        const Heard after = TonesIn(Monitor("audio"));
        EXPECT_TRUE(after.first);
        EXPECT_FALSE(after.second);
        engine.Stop();
    }
}

// A sink by the name we use that is already there is used, not made twice: one a crashed
// run left (it has our mark) is removed at the end like one made now, one the listener
// made by hand is theirs and stays.
TEST_F(OutputsForOtherPrograms, ASinkAlreadyThereIsUsedAndOnlyOursIsRemoved)
{
    ASSERT_TRUE(server_.Up()) << server_.Log();
    const struct {
        const char* whose;
        std::string properties;
        bool gone;
    } cases[] = {
        {"left by a crash", std::string(" sink_properties=") + VirtualDevice::kMark + "=varnoxsdr_audio", true},
        {"the listener's", "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.whose);
        ASSERT_TRUE(server_.Pactl("load-module module-null-sink sink_name=varnoxsdr_audio" + c.properties));
        {
            VirtualDevice device(kAudio, "varnox-test");
            std::string error;
            EXPECT_TRUE(device.Ensure(&error)) << error;
            EXPECT_EQ(ModulesMaking(kAudio.sinkName), 1);
        }
        EXPECT_EQ(Listed(kAudio.sinkName), !c.gone);
        if (const int module = server_.ModuleOf(kAudio.sinkName); module >= 0)
            server_.Pactl("unload-module " + std::to_string(module));
    }
}

// A server that makes no null sink for us: the reason is in the status, and the listener
// goes on hearing the station.
TEST(OutputsForOtherProgramsRefused, AServerThatCannotMakeThemIsToldAndListeningGoesOn)
{
    test::PulseServer server(false);
    ASSERT_TRUE(server.Up()) << server.Log();
    auto device = std::make_shared<VirtualDevice>(kAudio, "varnox-test");
    ListenEngine engine;
    engine.ApplySettings(SettingsFor(Mode::Am));
    engine.SetDialFromLocalOscillatorHz(15000);
    ListenOutputs outputs;
    outputs.audio = OnVirtualDevice(device, OpenPulseAudioSink(kAudio.sinkName, "varnox-test", "Audio"));
    engine.Start(std::make_unique<test::PacedTone>(48000, 0), OpenPulseAudioSink("audio", "varnox-test"),
                 std::move(outputs));
    const ListenStatus status = WaitUntilRunning(engine);
    ASSERT_EQ(status.state, ListenState::Running) << status.message;
    EXPECT_FALSE(status.audioOut.running);
    EXPECT_TRUE(status.audioOut.error.starts_with("cannot make the device \"VarnoxSDR audio\": ")) << status.audioOut.error;
    EXPECT_TRUE(ToneIn(Monitor("audio")));
}

}  // namespace
}  // namespace varnox
