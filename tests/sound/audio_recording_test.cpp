// The listening engine records the demodulated audio as FLAC or Ogg Vorbis: the station's tone
// is in the file, read back through libsndfile, with its tags, whatever the listener's volume;
// a full disk or the input going away ends the file true to what it holds.
#include <gtest/gtest.h>

#include <signal.h>
#include <sndfile.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <thread>

#include "sound/ListenEngine.h"
#include "tests/dsp/Synth.h"
#include "tests/support/ScratchDir.h"

namespace varnox {
namespace {

using namespace std::chrono_literals;
using test::ScratchDir;

constexpr int kRate = 48000;
constexpr int kStationHz = 15000;  // from the local oscillator, where the dial is put
constexpr double kToneHz = 1000;

// An AM station modulated by a steady tone, 10 ms a read as a sound card gives it; gone
// for good when told, as a sound server that was killed.
class Station final : public IqSource {
public:
    bool Start(std::string*) override { return true; }
    void Stop() override {}
    long Read(std::complex<float>* out, std::size_t n, std::chrono::microseconds) override
    {
        if (gone) return -1;
        std::this_thread::sleep_for(10ms);
        n = std::min<std::size_t>(n, kRate / 100);
        for (std::size_t i = 0; i < n; ++i, ++next_) {
            const double envelope = 0.2 * (1 + 0.6 * std::cos(test::Phase(kToneHz, next_, kRate)));
            out[i] = std::polar<float>(static_cast<float>(envelope), test::Phase(kStationHz, next_, kRate));
        }
        return static_cast<long>(n);
    }
    std::uint64_t LostFrames() const override { return 0; }
    int SampleRate() const override { return kRate; }
    std::string LastError() const override { return "the sound server went away"; }
    std::atomic<bool> gone{false};

private:
    std::size_t next_ = 0;
};

struct Null final : public AudioSink {
    bool Start(std::string*) override { return true; }
    void Stop() override {}
    std::size_t Write(const float*, std::size_t n) override { return n; }
    std::uint64_t UnderrunFrames() const override { return 0; }
    bool Failed() const override { return false; }
    std::string LastError() const override { return {}; }
};

// Listening to the station with the speaker muted and turned down: the recording must not care.
Station& ListenMuted(ListenEngine& engine)
{
    ListenSettings settings = SettingsFor(Mode::Am);
    settings.volume = 0.05f;
    settings.mute = true;
    engine.ApplySettings(settings);
    engine.SetDialFromLocalOscillatorHz(kStationHz);
    auto source = std::make_unique<Station>();
    Station& station = *source;
    engine.Start(std::move(source), std::make_unique<Null>());
    for (int i = 0; i < 500 && engine.Status().state == ListenState::Starting; ++i) std::this_thread::sleep_for(10ms);
    EXPECT_EQ(engine.Status().state, ListenState::Running) << engine.Status().message;
    return station;
}

ListenStatus WaitFor(ListenEngine& engine, const std::function<bool(const ListenStatus&)>& done)
{
    for (int i = 0; i < 1000 && !done(engine.Status()); ++i) std::this_thread::sleep_for(10ms);
    return engine.Status();
}

struct Decoded {
    SF_INFO info{};
    std::vector<float> audio;
    AudioFileTags tags;
};

// The file as a player reads it, through libsndfile.
Decoded Decode(const std::string& path, bool mustOpen = true)
{
    Decoded decoded;
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &decoded.info);
    if (mustOpen) {
        EXPECT_NE(file, nullptr) << sf_strerror(nullptr);
    }
    if (file == nullptr) return decoded;
    const auto text = [&](int kind) {
        const char* s = sf_get_string(file, kind);
        return std::string(s ? s : "");
    };
    decoded.tags = {text(SF_STR_TITLE), text(SF_STR_ARTIST), text(SF_STR_COMMENT), text(SF_STR_DATE)};
    std::vector<float> block(4096);
    sf_count_t got;
    while ((got = sf_readf_float(file, block.data(), static_cast<sf_count_t>(block.size()))) > 0)
        decoded.audio.insert(decoded.audio.end(), block.begin(), block.begin() + got);
    sf_close(file);
    if (mustOpen) {
        EXPECT_EQ(decoded.info.frames, static_cast<sf_count_t>(decoded.audio.size())) << "the header says what it holds";
    }
    return decoded;
}

// The tone stands 30 dB over anything else in the audio, its first 0.1 s (the AGC and the
// filters settling) left out.
void ExpectTheTone(const std::vector<float>& audio)
{
    ASSERT_GT(audio.size(), static_cast<std::size_t>(kRate / 2));
    const auto spectrum = test::AnalyseAudio(audio, kRate / 10);
    EXPECT_GT(spectrum.At(kToneHz), -30);
    EXPECT_GE(spectrum.At(kToneHz) - spectrum.StrongestApartFrom(kToneHz, 50), 30);
}

TEST(AudioRecording, TheStationsAudioIsInTheFileWithItsTags)
{
    const struct {
        AudioFileFormat format;
        const char* name;
        int majorFormat;
    } cases[] = {{AudioFileFormat::Flac, "take.flac", SF_FORMAT_FLAC}, {AudioFileFormat::OggVorbis, "take.ogg", SF_FORMAT_OGG}};
    const AudioFileTags tags{"Deutsche Welle, 6075 kHz, 2026-01-05 13:00 UTC", "Deutsche Welle",
                             "6075 kHz, AM, planned 2026-01-05 13:00 to 14:00 UTC, recorded with VarnoxSDR",
                             "2026-01-05T13:00:00Z"};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        ListenEngine engine;
        ListenMuted(engine);
        const std::string path = (dir.Path() / c.name).string();
        std::string error;
        ASSERT_TRUE(engine.StartAudioRecording(path, c.format, tags, &error)) << error;
        EXPECT_FALSE(engine.StartAudioRecording(path, c.format, tags, &error)) << "never over a file that is there";
        ASSERT_TRUE(engine.StartAudioRecording(path + ".2", c.format, tags, &error)) << error;
        std::this_thread::sleep_for(1500ms);
        engine.StopAudioRecording();
        const AudioRecordingStatus status = engine.Status().audioRecording;
        EXPECT_FALSE(status.recording);
        EXPECT_EQ(status.error, "");
        EXPECT_EQ(status.lostFrames, 0u);
        EXPECT_GT(status.recordedFrames, static_cast<std::uint64_t>(kRate));
        EXPECT_EQ(engine.Status().state, ListenState::Running) << "listening goes on";

        const Decoded decoded = Decode(path + ".2");
        EXPECT_EQ(decoded.info.format & SF_FORMAT_TYPEMASK, c.majorFormat);
        EXPECT_EQ(decoded.info.samplerate, kRate);
        EXPECT_EQ(decoded.info.channels, 1);
        EXPECT_EQ(decoded.audio.size(), status.recordedFrames);
        ExpectTheTone(decoded.audio);
        EXPECT_EQ(decoded.tags.title, tags.title);
        EXPECT_EQ(decoded.tags.artist, tags.artist);
        EXPECT_EQ(decoded.tags.comment, tags.comment);
        EXPECT_EQ(decoded.tags.date, tags.date);
    }
}

// Runs `work` in a child process and returns how it ended (waitpid's status).
int InChild(const std::function<void()>& work)
{
    const pid_t child = ::fork();
    if (child == 0) {
        work();
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return status;
}

// A file size limit stands for a full disk: the kernel writes what fits, then refuses.
TEST(AudioRecording, AFullDiskStopsItWithTheReasonAndTheFilePlaysToWhereItFilled)
{
    ScratchDir dir;
    const std::string path = (dir.Path() / "full.flac").string();
    constexpr rlim_t kLimit = 40000;
    const int status = InChild([&] {
        ::signal(SIGXFSZ, SIG_IGN);  // the write fails with EFBIG instead of ending the process
        const rlimit limit{kLimit, kLimit};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        ListenEngine engine;
        ListenMuted(engine);
        std::string error;
        if (!engine.StartAudioRecording(path, AudioFileFormat::Flac, {"t", "a", "c", "d"}, &error)) ::_exit(1);
        const ListenStatus stopped = WaitFor(engine, [](const ListenStatus& s) { return !s.audioRecording.recording; });
        const rlimit none{RLIM_INFINITY, RLIM_INFINITY};
        ::setrlimit(RLIMIT_FSIZE, &none);
        dir.File("message", stopped.audioRecording.error + "\n" + std::to_string(stopped.state == ListenState::Running));
    });
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(ScratchDir::Contents((dir.Path() / "message").string()),
              "writing the recording failed: File too large\n1") << "said, and listening goes on";
    EXPECT_LE(std::filesystem::file_size(path), kLimit);
    const Decoded decoded = Decode(path);
    EXPECT_EQ(decoded.tags.title, "t");
    ExpectTheTone(decoded.audio);
}

TEST(AudioRecording, TheInputGoingAwayEndsTheFileAtOnce)
{
    ScratchDir dir;
    ListenEngine engine;
    Station& station = ListenMuted(engine);
    const std::string path = (dir.Path() / "cut.ogg").string();
    std::string error;
    ASSERT_TRUE(engine.StartAudioRecording(path, AudioFileFormat::OggVorbis, {}, &error)) << error;
    std::this_thread::sleep_for(1s);
    station.gone = true;
    const ListenStatus ended = WaitFor(engine, [](const ListenStatus& s) { return !s.audioRecording.recording; });
    EXPECT_EQ(ended.state, ListenState::Failed);
    EXPECT_EQ(ended.audioRecording.error, "");
    // Closed while the engine still stands as it failed: the file plays whole now.
    const ListenStatus closed = WaitFor(engine, [&](const ListenStatus& s) {
        return s.audioRecording.recordedFrames > 0 && Decode(path, false).audio.size() == s.audioRecording.recordedFrames;
    });
    const Decoded decoded = Decode(path);
    EXPECT_EQ(decoded.audio.size(), closed.audioRecording.recordedFrames);
    ExpectTheTone(decoded.audio);
}

}  // namespace
}  // namespace varnox
