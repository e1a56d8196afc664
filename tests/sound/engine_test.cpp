// The listening engine on a WAV file of I/Q, with a stand-in for the sound output: it hears
// the station, records the I/Q it gets, and says what happened when the input ends.
#include <gtest/gtest.h>

#include <mutex>

#include "sound/ListenEngine.h"
#include "tests/dsp/Synth.h"
#include "tests/sound/WavBytes.h"
#include "tests/support/ScratchDir.h"

namespace varnox {
namespace {

using namespace std::chrono_literals;

// Keeps what it is given, and can refuse it all, as a full output would.
class KeptAudio final : public AudioSink {
public:
    // It starts without conditions, so a start that fails in these tests comes from the input
    // side.
    bool Start(std::string*) override { return true; }
    void Stop() override {}
    std::size_t Write(const float* audio, std::size_t n) override
    {
        // Returning 0 tells the caller that no sample was taken, and nothing is kept. The second
        // test needs this to see refused audio counted.
        if (full_) return 0;
        std::lock_guard lock(mutex_);
        kept_.insert(kept_.end(), audio, audio + n);
        return n;
    }
    std::uint64_t UnderrunFrames() const override { return 0; }
    bool Failed() const override { return false; }
    std::string LastError() const override { return {}; }

    // Gives a copy made under the lock, so a test can look at the audio while the engine may still
    // be writing.
    std::vector<float> Kept()
    {
        std::lock_guard lock(mutex_);
        return kept_;
    }
    // Write reads this before it takes the mutex, hence the atomic.
    std::atomic<bool> full_{false};

private:
    std::mutex mutex_;
    std::vector<float> kept_;
};

// Writes the samples as a 16-bit file in the scratch directory and returns its path. Rounding to
// 16 bits moves a value by up to about 1/32768, so later comparisons with the original need a
// tolerance. The checks here don't stop the test: the path comes back even when writing failed.
std::string WriteIq(const test::ScratchDir& dir, const std::string& name, const test::IqBuffer& iq, int rate)
{
    const std::string path = (dir.Path() / name).string();
    WavWriter writer;
    std::string error;
    EXPECT_TRUE(writer.Open(path, rate, WavSampleFormat::Pcm16, &error)) << error;
    EXPECT_TRUE(writer.Write(iq.data(), iq.size(), &error));
    EXPECT_TRUE(writer.Close(&error));
    return path;
}

// Polls until the engine leaves the given state, for 10 s at most, then returns a fresh status.
// After a timeout that is usually still the same state, so the caller has to check what it gets.
ListenStatus WaitWhile(ListenEngine& engine, ListenState state)
{
    const auto until = std::chrono::steady_clock::now() + 10s;
    while (engine.Status().state == state && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(5ms);
    return engine.Status();
}

TEST(ListenEngine, HearsTheStationInAWavFileAndRecordsItsIq)
{
    test::ScratchDir dir;
    const int rate = 96000;
    test::IqBuffer iq(rate);
    test::AddAm(iq, rate, 15000, 0.2, 1000, 0.6);
    const std::string path = WriteIq(dir, "band.wav", iq, rate);

    ListenEngine engine;
    // Handed over before listening: kept for the chain the start makes.
    engine.ApplySettings(SettingsFor(Mode::Usb));
    engine.ApplySettings(SettingsFor(Mode::Am));
    engine.SetDialFromLocalOscillatorHz(15000);
    EXPECT_EQ(engine.Settings(), SettingsFor(Mode::Am));
    std::string error;
    auto sink = std::make_unique<KeptAudio>();
    KeptAudio* ear = sink.get();
    engine.Start(OpenWavIqSource(path, false, true, &error), std::move(sink));
    ASSERT_EQ(WaitWhile(engine, ListenState::Starting).state, ListenState::Running) << engine.Status().message;
    EXPECT_EQ(engine.Status().sampleRate, rate);

    const std::string recording = (dir.Path() / RecordingFileName(std::chrono::system_clock::now(), 7050000)).string();
    ASSERT_TRUE(engine.StartRecording(recording, WavSampleFormat::Float32, &error)) << error;
    std::this_thread::sleep_for(1500ms);
    engine.StopRecording();
    const auto status = engine.Status();
    EXPECT_EQ(status.state, ListenState::Running);
    EXPECT_FALSE(status.recording);
    EXPECT_EQ(status.recordLostFrames, 0u);
    EXPECT_GT(status.recordedFrames, static_cast<std::uint64_t>(rate));
    const auto audio = ear->Kept();  // the engine owns the output, and Stop lets it go
    engine.Stop();

    ASSERT_GT(audio.size(), 48000u);
    const auto spectrum = test::AnalyseAudio(audio, audio.size() - 24000);
    EXPECT_GE(spectrum.At(1000) - spectrum.StrongestApartFrom(1000, 50), 30);

    // The recording is the file's I/Q again, from wherever the loop was when it started.
    WavReader reader;
    ASSERT_TRUE(reader.Open(recording, false, &error)) << error;
    EXPECT_EQ(reader.SampleRate(), rate);
    EXPECT_EQ(reader.Frames(), status.recordedFrames);
    std::vector<std::complex<float>> back(1000);
    ASSERT_EQ(reader.Read(back.data(), back.size(), &error), 1000);
    const auto at = std::find_if(iq.begin(), iq.end(), [&](const std::complex<float>& s) {
        return std::abs(s - back[0]) < 1e-4f && std::abs(*(&s + 1 - (&s == &iq.back() ? iq.size() : 0)) - back[1]) < 1e-4f;
    });
    ASSERT_NE(at, iq.end());
    const std::size_t start = static_cast<std::size_t>(at - iq.begin());
    for (std::size_t i = 0; i < back.size(); ++i) ASSERT_NEAR(std::abs(back[i] - iq[(start + i) % iq.size()]), 0, 1e-4) << i;
}

TEST(ListenEngine, EndOfInputAndAFullOutputAreReportedNotHidden)
{
    test::ScratchDir dir;
    const int rate = 48000;
    test::IqBuffer iq(rate / 4);
    test::AddTone(iq, rate, 15000, 0.1);
    const std::string path = WriteIq(dir, "short.wav", iq, rate);
    std::string error;

    ListenEngine engine;
    auto sink = std::make_unique<KeptAudio>();
    sink->full_ = true;
    engine.Start(OpenWavIqSource(path, false, false, &error), std::move(sink));  // read once, as fast as it goes
    // The result is ignored: a quarter second read at full speed may be over before the first
    // poll. The next wait then returns at once with Failed.
    WaitWhile(engine, ListenState::Starting);
    EXPECT_EQ(WaitWhile(engine, ListenState::Running).state, ListenState::Failed);
    EXPECT_EQ(engine.Status().message, "end of file");
    EXPECT_GT(engine.Status().droppedAudioFrames, 0u) << "audio the output refused is counted";
    EXPECT_FALSE(engine.StartRecording((dir.Path() / "x.wav").string(), WavSampleFormat::Pcm16, &error));
    EXPECT_NE(error.find("not listening"), std::string::npos);
    // Stop is called on an engine that has already failed; it must still lead to Stopped and drop
    // the last spectrum.
    engine.Stop();
    EXPECT_EQ(engine.Status().state, ListenState::Stopped);
    EXPECT_EQ(engine.LatestSpectrum(), nullptr);
}

// Other SDR programs record at rates the sound card never gives; each file plays through
// the engine's blocks, the chain's resampler and spectrum, and the AM station's tone comes
// out at its own pitch, well above everything else.
TEST(ListenEngine, FilesAtOtherProgramsRatesAreHeardAtTheRightPitch)
{
    test::ScratchDir dir;
    const struct {
        int rate;
        test::SampleLayout layout;
    } cases[] = {{8000, test::kPcm16}, {12000, test::kPcm24}, {44100, test::kPcm16}, {250000, test::kFloat32},
                 {768000, test::kFloat64}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rate);
        const int offset = c.rate / 8;  // the passband well inside the file's band
        test::IqBuffer iq(static_cast<std::size_t>(c.rate) * 2);
        test::AddAm(iq, c.rate, offset, 0.2, 1000, 0.5);
        test::AddNoise(iq, 0.001);
        std::vector<std::complex<double>> frames(iq.begin(), iq.end());
        const std::string path = dir.File("other.wav", test::WavFile(test::WavHeader().Layout(c.layout).Rate(c.rate).Extensible(),
                                                                     test::EncodeFrames(c.layout, frames)));
        ListenEngine engine;
        engine.ApplySettings(SettingsFor(Mode::Am));
        engine.SetDialFromLocalOscillatorHz(offset);
        auto sink = std::make_unique<KeptAudio>();
        KeptAudio* ear = sink.get();
        std::string error;
        engine.Start(OpenWavIqSource(path, false, false, &error), std::move(sink));  // read once, as fast as it goes
        ASSERT_EQ(WaitWhile(engine, ListenState::Starting).sampleRate, c.rate) << engine.Status().message << error;
        EXPECT_EQ(WaitWhile(engine, ListenState::Running).message, "end of file");
        const auto audio = ear->Kept();
        engine.Stop();
        ASSERT_GT(audio.size(), 1.9 * dsp::ListenChain::kAudioRate);
        const std::size_t settle = dsp::ListenChain::kAudioRate / 2;
        const auto spectrum = test::AnalyseAudio(audio, settle);
        EXPECT_GE(spectrum.At(1000) - spectrum.StrongestApartFrom(1000, 50), 30);
        EXPECT_NEAR(test::ToneFrequency(audio, settle, dsp::ListenChain::kAudioRate), 1000, 1.0);
    }
}

// A source at a rate the path cannot take (a file's reader refuses them first, but a
// source may be anything) stops listening with the reason, and nothing breaks.
TEST(ListenEngine, ASourceAtARateOutsideTheRangeIsToldNotRun)
{
    class AtRate final : public IqSource {
    public:
        explicit AtRate(int rate) : rate_(rate) {}
        bool Start(std::string*) override { return true; }
        void Stop() override {}
        long Read(std::complex<float>* out, std::size_t n, std::chrono::microseconds) override
        {
            std::fill(out, out + n, std::complex<float>{});
            return static_cast<long>(n);
        }
        std::uint64_t LostFrames() const override { return 0; }
        int SampleRate() const override { return rate_; }
        std::string LastError() const override { return {}; }

    private:
        int rate_;
    };
    for (int rate : {0, 1, 99, 7999, 768001, 2147483647}) {
        SCOPED_TRACE(rate);
        ListenEngine engine;
        engine.Start(std::make_unique<AtRate>(rate), std::make_unique<KeptAudio>());
        const ListenStatus status = WaitWhile(engine, ListenState::Starting);
        EXPECT_EQ(status.state, ListenState::Failed);
        EXPECT_EQ(status.message, "the I/Q comes at " + std::to_string(rate) +
                                      " samples a second; listening takes 8000 to 768000");
    }
}

}  // namespace
}  // namespace varnox
