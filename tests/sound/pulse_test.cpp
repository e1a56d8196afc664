// Capture and playback against a real PulseAudio server that each test starts: I/Q played
// into one null sink is captured from its monitor, demodulated, played into the other and
// heard there; a server killed or a source unloaded mid-capture is reported, never a hang,
// and listening waits for it and resumes; a server that stops answering is noticed.
#include <gtest/gtest.h>

#include <algorithm>

#include "dsp/StrongestSignals.h"
#include "sound/ListenEngine.h"
#include "tests/dsp/Synth.h"
#include "tests/sound/IqPlayer.h"
#include "tests/sound/PulseServer.h"

namespace varnox {
namespace {

using namespace std::chrono_literals;

constexpr int kIqRate = 192000;

std::vector<std::complex<float>> Carrier(int hz, double amplitude = 0.3)
{
    test::IqBuffer iq(kIqRate);  // one second: a whole number of cycles, so it loops cleanly
    test::AddTone(iq, kIqRate, hz, amplitude);
    return iq;
}

// Reads about `seconds` of I/Q from the first sample on (or until the source fails) and
// returns what came. A null sink's monitor may take a second or so to deliver its first
// block: it renders in blocks as long as its clients allowed before they connected.
std::vector<std::complex<float>> Capture(IqSource& source, double seconds)
{
    std::vector<std::complex<float>> got;
    std::vector<std::complex<float>> block(4096);
    long first = 0;
    for (int i = 0; i < 50 && (first = source.Read(block.data(), block.size(), 100ms)) == 0; ++i) {}
    if (first <= 0) return got;
    got.insert(got.end(), block.begin(), block.begin() + first);
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < until) {
        const long n = source.Read(block.data(), block.size(), 100ms);
        if (n < 0) break;
        got.insert(got.end(), block.begin(), block.begin() + n);
    }
    return got;
}

// The strongest signal in the last part of a capture, in Hz from the centre.
int StrongestHz(const std::vector<std::complex<float>>& iq, int rate)
{
    dsp::Spectrum spectrum(rate, 2);
    const std::size_t tail = std::min<std::size_t>(iq.size(), rate / 2);
    spectrum.process({iq.data() + iq.size() - tail, tail});
    const auto peaks = dsp::FindStrongestSignals(spectrum.Latest());
    return peaks.empty() ? 0 : peaks[0].offsetHz;
}

// How far a tone stands above everything else in the audio, in dB: the best of the
// quarter seconds of a capture. A loaded machine (the sanitizer build beside other builds)
// can starve the players and leave gaps, which are clicks in the spectrum; those are
// counted by the engine, and are not what this measures.
float ToneMarginDb(const std::vector<std::complex<float>>& heard, double toneHz)
{
    std::vector<float> left;
    for (const auto& s : heard) left.push_back(s.real());
    float best = -300;
    for (std::size_t at = 0; at + 12000 <= left.size(); at += 6000) {
        const std::vector<float> part(left.begin() + at, left.begin() + at + 12000);
        const auto spectrum = test::AnalyseAudio(part, 0);
        if (spectrum.At(toneHz) > -40) best = std::max(best, spectrum.At(toneHz) - spectrum.StrongestApartFrom(toneHz, 50, 50));
    }
    return best;
}

// One second of an AM station at +15 kHz with a 1 kHz tone, for the engine at offset +15 kHz.
test::IqBuffer AmStation()
{
    test::IqBuffer iq(kIqRate);
    test::AddAm(iq, kIqRate, 15000, 0.2, 1000, 0.6);
    return iq;
}

ListenStatus WaitWhile(const ListenEngine& engine, ListenState state)
{
    const auto until = std::chrono::steady_clock::now() + 10s;
    while (engine.Status().state == state && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(10ms);
    return engine.Status();
}

// The engine listening to the AM station on "iq" and playing it into "audio", as the
// listener would hear it: is the 1 kHz tone on that output?
float HeardToneMarginDb()
{
    auto ear = OpenPulseIqSource("audio.monitor", 48000, false, "varnox-test-ear");
    std::string error;
    if (!ear->Start(&error)) return -300;
    return ToneMarginDb(Capture(*ear, 1.5), 1000);
}

std::unique_ptr<ListenEngine> ListeningToTheStation(const std::string& source)
{
    auto engine = std::make_unique<ListenEngine>();
    ListenSettings settings = SettingsFor(Mode::Am);
    settings.volume = 1.0f;
    engine->ApplySettings(settings);
    engine->SetDialFromLocalOscillatorHz(15000);
    engine->Start(OpenPulseIqSource(source, 96000, false, "varnox-test"), OpenPulseAudioSink("audio", "varnox-test"));
    return engine;
}

class PulseCapture : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(server_.Up()) << server_.Log(); }
    test::PulseServer server_;
};

TEST_F(PulseCapture, ListsTheSinksAndTheirMonitors)
{
    std::string error;
    const auto outputs = ListOutputs(&error);
    const auto sources = ListCaptureSources(&error);
    const auto has = [](const std::vector<SoundDevice>& list, const std::string& name) {
        return std::any_of(list.begin(), list.end(), [&](const SoundDevice& d) { return d.name == name && !d.description.empty(); });
    };
    EXPECT_TRUE(has(outputs, "iq"));
    EXPECT_TRUE(has(outputs, "audio"));
    EXPECT_TRUE(has(sources, "iq.monitor"));
}

TEST_F(PulseCapture, FindsTheCarrierAtEachRateAndSwappedOnTheOtherSide)
{
    test::IqPlayer player("iq", kIqRate, Carrier(15000));
    ASSERT_TRUE(player.Playing());
    const struct {
        int rate;
        bool swap;
        int expectHz;
    } cases[] = {{48000, false, 15000}, {96000, false, 15000}, {192000, false, 15000}, {96000, true, -15000}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.rate) + (c.swap ? " swapped" : ""));
        auto source = OpenPulseIqSource("iq.monitor", c.rate, c.swap, "varnox-test");
        std::string error;
        ASSERT_TRUE(source->Start(&error)) << error;
        EXPECT_EQ(source->SampleRate(), c.rate);
        const auto iq = Capture(*source, 0.8);
        source->Stop();
        EXPECT_GT(iq.size(), c.rate / 2u) << "the capture keeps pace with the clock";
        EXPECT_NEAR(StrongestHz(iq, c.rate), c.expectHz, 50);
    }
}

// One Read may take what several of the server's callbacks brought. A reader that falls
// behind for a while and then keeps up again waits for new data; it is not woken once for
// every callback it missed, finding nothing.
TEST_F(PulseCapture, ReadWakesOnlyWhenThereIsSomethingToRead)
{
    test::IqPlayer player("iq", kIqRate, Carrier(15000));
    auto source = OpenPulseIqSource("iq.monitor", 48000, false, "varnox-test");
    std::string error;
    ASSERT_TRUE(source->Start(&error)) << error;
    ASSERT_FALSE(Capture(*source, 0.1).empty());
    std::vector<std::complex<float>> block(48000);
    std::size_t frames = 0;
    // Behind: a read every 50 ms, each taking about five callbacks' data.
    for (int i = 0; i < 20; ++i) {
        std::this_thread::sleep_for(50ms);
        const long n = source->Read(block.data(), block.size(), 100ms);
        ASSERT_GE(n, 0) << source->LastError();
        frames += static_cast<std::size_t>(n);
    }
    // Keeping up: the next read as soon as one returns, so that each one waits.
    const auto until = std::chrono::steady_clock::now() + 500ms;
    while (std::chrono::steady_clock::now() < until) {
        const long n = source->Read(block.data(), block.size(), 100ms);
        ASSERT_GE(n, 0) << source->LastError();
        frames += static_cast<std::size_t>(n);
    }
    EXPECT_EQ(source->IdleWakes(), 0u);
    EXPECT_GT(frames, 48000u * 5 / 4) << "and the data kept coming";
}

TEST_F(PulseCapture, KilledServerEndsTheReadWithAReason)
{
    test::IqPlayer player("iq", kIqRate, Carrier(15000));
    auto source = OpenPulseIqSource("iq.monitor", 96000, false, "varnox-test");
    std::string error;
    ASSERT_TRUE(source->Start(&error)) << error;
    ASSERT_FALSE(Capture(*source, 0.2).empty());
    server_.Kill();
    long n = 0;
    std::vector<std::complex<float>> block(4096);
    const auto until = std::chrono::steady_clock::now() + 10s;
    while ((n = source->Read(block.data(), block.size(), 100ms)) >= 0 && std::chrono::steady_clock::now() < until) {}
    EXPECT_EQ(n, -1);
    EXPECT_NE(source->LastError().find("sound server"), std::string::npos) << source->LastError();
    source->Stop();
    EXPECT_FALSE(source->Start(&error)) << "no server to start on";
    EXPECT_NE(error.find("no sound server"), std::string::npos) << error;
}

TEST_F(PulseCapture, SourceThatVanishesEndsTheReadWithAReason)
{
    // As a USB sound card unplugged: the module that made the source is unloaded.
    ASSERT_TRUE(server_.Pactl("load-module module-null-sink sink_name=usbcard"));
    auto source = OpenPulseIqSource("usbcard.monitor", 48000, false, "varnox-test");
    std::string error;
    ASSERT_TRUE(source->Start(&error)) << error;
    Capture(*source, 0.1);
    ASSERT_TRUE(server_.Pactl("unload-module module-null-sink"));  // every null sink goes
    long n = 0;
    std::vector<std::complex<float>> block(4096);
    const auto until = std::chrono::steady_clock::now() + 10s;
    while ((n = source->Read(block.data(), block.size(), 100ms)) >= 0 && std::chrono::steady_clock::now() < until) {}
    EXPECT_EQ(n, -1);
    EXPECT_NE(source->LastError().find("capture source went away"), std::string::npos) << source->LastError();
}

// A read of nothing has nothing to wait for: an hour's time-out that it waited would be
// the test's own time-out. The capture goes on behind it.
TEST_F(PulseCapture, AReadOfNothingReturnsAtOnceAndTheCaptureGoesOn)
{
    test::IqPlayer player("iq", kIqRate, Carrier(15000));
    auto source = OpenPulseIqSource("iq.monitor", 48000, false, "varnox-test");
    std::string error;
    ASSERT_TRUE(source->Start(&error)) << error;
    std::complex<float> none;
    EXPECT_EQ(source->Read(&none, 0, 1h), 0);
    ASSERT_FALSE(Capture(*source, 0.1).empty());
    EXPECT_EQ(source->Read(&none, 0, 1h), 0);
    const auto iq = Capture(*source, 0.8);
    EXPECT_NEAR(StrongestHz(iq, 48000), 15000, 50);
}

TEST_F(PulseCapture, NamedSourceThatDoesNotExistSaysSo)
{
    auto source = OpenPulseIqSource("no-such-card", 48000, false, "varnox-test");
    std::string error;
    EXPECT_FALSE(source->Start(&error));
    EXPECT_NE(error.find("no-such-card"), std::string::npos) << error;
}

// Whole listening: AM at +15 kHz with a 1 kHz tone in the I/Q sink, the engine capturing
// its monitor and playing into "audio", the test capturing that one's monitor.
TEST_F(PulseCapture, EngineTurnsAnAmStationIntoItsToneOnTheOutput)
{
    test::IqBuffer iq(kIqRate);
    test::AddAm(iq, kIqRate, 15000, 0.2, 1000, 0.6);
    test::AddAm(iq, kIqRate, -30000, 0.2, 400, 0.6);
    test::IqPlayer player("iq", kIqRate, iq);
    ListenEngine engine;
    ListenSettings settings = SettingsFor(Mode::Am);
    settings.volume = 1.0f;
    engine.ApplySettings(settings);
    engine.SetDialFromLocalOscillatorHz(15000);
    engine.Start(OpenPulseIqSource("iq.monitor", 96000, false, "varnox-test"), OpenPulseAudioSink("audio", "varnox-test"));
    auto ear = OpenPulseIqSource("audio.monitor", 48000, false, "varnox-test-ear");
    std::string error;
    ASSERT_TRUE(ear->Start(&error)) << error;
    const auto heard = Capture(*ear, 1.5);
    const auto started = engine.Status();
    ASSERT_EQ(started.state, ListenState::Running) << started.message;
    // The output starts playing with the first audio, not before: no silence counted at
    // the start, and no first burst let go.
    EXPECT_EQ(started.underrunFrames, 0u);
    EXPECT_EQ(started.droppedAudioFrames, 0u);
    ASSERT_GT(heard.size(), 48000u);
    EXPECT_GE(ToneMarginDb(heard, 1000), 30) << "the tone, 30 dB above everything else";
    EXPECT_NEAR(engine.SignalDbfs(), -14, 3) << "carrier 0.2 in the passband";
    const auto* frame = engine.LatestSpectrum();
    ASSERT_NE(frame, nullptr);
    const auto peaks = dsp::FindStrongestSignals(*frame);
    ASSERT_GE(peaks.size(), 2u);

    // Retuned to the other station: its 400 Hz tone now.
    engine.SetDialFromLocalOscillatorHz(-30000);
    Capture(*ear, 0.5);
    const auto after = Capture(*ear, 1.0);
    EXPECT_GE(ToneMarginDb(after, 400), 30) << "the other station's tone alone";
    engine.Stop();
    EXPECT_EQ(engine.Status().state, ListenState::Stopped);
}

// A null sink that no one records takes the first buffer of a stream and then may sleep
// out up to the two seconds it was set to before any stream came (here, made a second
// after the server started: 1.5 s, every time). The audio of those seconds was never
// going to be heard, and is not told as lost; once it plays, it plays all.
TEST_F(PulseCapture, AnOutputThatTakesItsTimeToStartLosesNothingThatWouldBeHeard)
{
    std::this_thread::sleep_for(1s);
    ASSERT_TRUE(server_.Pactl("load-module module-null-sink sink_name=late format=float32le rate=48000 channels=1"));
    test::IqPlayer player("iq", kIqRate, AmStation());
    ListenEngine engine;
    engine.ApplySettings(SettingsFor(Mode::Am));
    engine.SetDialFromLocalOscillatorHz(15000);
    engine.Start(OpenPulseIqSource("iq.monitor", 96000, false, "varnox-test"), OpenPulseAudioSink("late", "varnox-test"));
    ASSERT_EQ(WaitWhile(engine, ListenState::Starting).state, ListenState::Running) << engine.Status().message;
    std::this_thread::sleep_for(3s);
    const auto status = engine.Status();
    EXPECT_EQ(status.droppedAudioFrames, 0u);
    EXPECT_EQ(status.underrunFrames, 0u);
    auto ear = OpenPulseIqSource("late.monitor", 48000, false, "varnox-test-ear");
    std::string error;
    ASSERT_TRUE(ear->Start(&error)) << error;
    EXPECT_GE(ToneMarginDb(Capture(*ear, 1.0), 1000), 30);
    EXPECT_EQ(engine.Status().droppedAudioFrames, 0u);
    EXPECT_EQ(engine.Status().underrunFrames, 0u);
    engine.Stop();
}

TEST_F(PulseCapture, EngineWaitsForAKilledServerAndResumesWhenItIsBackOnItsSocket)
{
    auto player = std::make_unique<test::IqPlayer>("iq", kIqRate, AmStation());
    auto engine = ListeningToTheStation("iq.monitor");
    ASSERT_EQ(WaitWhile(*engine, ListenState::Starting).state, ListenState::Running) << engine->Status().message;
    server_.Kill();
    player.reset();
    const auto waiting = WaitWhile(*engine, ListenState::Running);
    EXPECT_EQ(waiting.state, ListenState::Waiting);
    EXPECT_EQ(waiting.message, "waiting for the sound server");
    std::this_thread::sleep_for(1s);
    EXPECT_EQ(engine->Status().state, ListenState::Waiting) << "no server: still waiting, " << engine->Status().message;

    server_.Restart();
    ASSERT_TRUE(server_.Up()) << server_.Log();
    player = std::make_unique<test::IqPlayer>("iq", kIqRate, AmStation());
    const auto resumed = WaitWhile(*engine, ListenState::Waiting);
    ASSERT_EQ(resumed.state, ListenState::Running) << resumed.message;
    EXPECT_GE(HeardToneMarginDb(), 30) << "the station is heard again";
    engine->Stop();

    // A start without a server fails and says so: waiting is for what went away.
    server_.Kill();
    engine->Start(OpenPulseIqSource("iq.monitor", 48000, false, "varnox-test"), OpenPulseAudioSink("audio", "varnox-test"));
    const auto none = WaitWhile(*engine, ListenState::Starting);
    EXPECT_EQ(none.state, ListenState::Failed);
    EXPECT_NE(none.message.find("no sound server"), std::string::npos) << none.message;
}

// As a USB sound card unplugged and plugged in again: the sink whose monitor is the input
// is unloaded and loaded again. A named source is waited for; a capture from the default
// would be moved by the server to the only source left, the monitor of our own output,
// and waits instead.
TEST_F(PulseCapture, EngineWaitsForItsInputToComeBackAndNeverHearsItsOwnOutput)
{
    ASSERT_TRUE(server_.Pactl("set-default-source iq.monitor"));
    const struct {
        const char* name;
        const char* source;
        const char* waiting;
    } cases[] = {
        {"named", "iq.monitor", "waiting for the input \"iq.monitor\""},
        {"the default", "", "waiting for the default input"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto player = std::make_unique<test::IqPlayer>("iq", kIqRate, AmStation());
        auto engine = ListeningToTheStation(c.source);
        ASSERT_EQ(WaitWhile(*engine, ListenState::Starting).state, ListenState::Running) << engine->Status().message;
        player.reset();
        ASSERT_TRUE(server_.Pactl("unload-module " + std::to_string(server_.ModuleOf("iq"))));
        const auto waiting = WaitWhile(*engine, ListenState::Running);
        EXPECT_EQ(waiting.state, ListenState::Waiting);
        EXPECT_EQ(waiting.message, c.waiting);
        std::this_thread::sleep_for(1s);
        EXPECT_EQ(engine->Status().state, ListenState::Waiting) << engine->Status().message;

        ASSERT_TRUE(server_.Pactl(std::string("load-module module-null-sink ") + test::PulseServer::kIqSink));
        player = std::make_unique<test::IqPlayer>("iq", kIqRate, AmStation());
        const auto resumed = WaitWhile(*engine, ListenState::Waiting);
        ASSERT_EQ(resumed.state, ListenState::Running) << resumed.message;
        EXPECT_GE(HeardToneMarginDb(), 30) << "the station is heard again";
    }
}

// A server that hangs keeps its socket open and answers nothing. Listening notices
// within 2 s and waits; the device listing gives up as soon; the caller's calls into the
// engine return at once meanwhile, Stop included.
TEST_F(PulseCapture, AServerThatStopsAnsweringIsNoticedAndNeverHoldsTheCaller)
{
    using Clock = std::chrono::steady_clock;
    // No player: it would hang with the server. The monitor of a null sink delivers silence.
    auto engine = ListeningToTheStation("iq.monitor");
    ASSERT_EQ(WaitWhile(*engine, ListenState::Starting).state, ListenState::Running) << engine->Status().message;
    const auto frozen = Clock::now();
    server_.Freeze();
    const auto waiting = WaitWhile(*engine, ListenState::Running);
    const auto noticed = Clock::now() - frozen;
    EXPECT_EQ(waiting.state, ListenState::Waiting);
    EXPECT_EQ(waiting.message, "waiting for the sound server");
    EXPECT_LT(noticed, 3s) << "2 s, and a busy machine's slack";

    const auto asked = Clock::now();
    std::string error;
    EXPECT_TRUE(ListOutputs(&error).empty());
    EXPECT_LT(Clock::now() - asked, 3s);
    EXPECT_NE(error.find("did not answer"), std::string::npos) << error;

    server_.Thaw();
    EXPECT_EQ(WaitWhile(*engine, ListenState::Waiting).state, ListenState::Running) << engine->Status().message;

    // Hung again: the engine's thread is now trying to connect, and Stop does not wait for it.
    server_.Freeze();
    WaitWhile(*engine, ListenState::Running);
    std::this_thread::sleep_for(500ms);
    const auto stopping = Clock::now();
    engine->Stop();
    EXPECT_LT(Clock::now() - stopping, 500ms);
    EXPECT_EQ(engine->Status().state, ListenState::Stopped);
}

}  // namespace
}  // namespace varnox
