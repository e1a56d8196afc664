// Recordings are playable whatever ends them: a crash (the header caught up a second
// ago), a write that fails (the file cut to whole frames and its header true), more than
// 4 GiB (RF64), and the engine stopping or starting them again while it runs.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <functional>
#include <thread>
#include <vector>

#include "sound/IqSource.h"
#include "sound/ListenEngine.h"
#include "sound/WavFile.h"
#include "tests/sound/WavBytes.h"
#include "tests/support/ScratchDir.h"

namespace varnox {
namespace {

using namespace std::chrono_literals;
using test::ScratchDir;

// Frame i holds i itself, its low 15 bits in I and the next 15 in Q, exactly in 16-bit PCM
// and in float, so where a stretch came from, and whether it is whole, can be read off
// any copy.
std::complex<float> Numbered(std::uint64_t i)
{
    return {static_cast<float>(i % 32768) / 32768, static_cast<float>(i / 32768 % 32768) / 32768};
}
std::uint64_t NumberOf(std::complex<float> s)
{
    return static_cast<std::uint64_t>(std::lround(s.real() * 32768) + 32768 * std::lround(s.imag() * 32768));
}

std::vector<std::complex<float>> NumberedFrames(std::uint64_t from, std::size_t n)
{
    std::vector<std::complex<float>> v(n);
    for (std::size_t i = 0; i < n; ++i) v[i] = Numbered(from + i);
    return v;
}

std::uint32_t FieldAt(const std::string& bytes, std::size_t at)
{
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(bytes.at(at + i));
    return v;
}

// What a reader makes of the file: its frames, and that they are the numbered ones from 0.
std::uint64_t PlayableFrames(const std::string& path)
{
    WavReader reader;
    std::string error;
    EXPECT_TRUE(reader.Open(path, false, &error)) << error;
    std::vector<std::complex<float>> back(reader.Frames());
    EXPECT_EQ(reader.Read(back.data(), back.size(), &error), static_cast<long>(back.size())) << error;
    for (std::size_t i = 0; i < back.size(); ++i)
        if (NumberOf(back[i]) != i) {
            ADD_FAILURE() << "frame " << i << " holds " << NumberOf(back[i]);
            break;
        }
    return reader.Frames();
}

// An output that takes everything: the recording tests listen only to the I/Q.
struct Null final : public AudioSink {
    bool Start(std::string*) override { return true; }
    void Stop() override {}
    std::size_t Write(const float*, std::size_t n) override { return n; }
    std::uint64_t UnderrunFrames() const override { return 0; }
    bool Failed() const override { return false; }
    std::string LastError() const override { return {}; }
};

ListenStatus WaitFor(ListenEngine& engine, const std::function<bool(const ListenStatus&)>& done)
{
    for (int i = 0; i < 500 && !done(engine.Status()); ++i) std::this_thread::sleep_for(10ms);
    return engine.Status();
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

TEST(Recording, ACrashLeavesAFileWhoseHeaderCoversAllButTheLastSecond)
{
    ScratchDir dir;
    const struct {
        const char* name;
        int rate;
        WavSampleFormat format;
        double seconds;
        std::uint32_t claimed;  // the data's size in the header when the process dies
    } cases[] = {
        // The header caught up at one and at two seconds.
        {"2.5 s at 8 kHz", 8000, WavSampleFormat::Pcm16, 2.5, 16000 * 4},
        // Before the first second the header says 0; what reached the disk still plays.
        {"half a second at 48 kHz", 48000, WavSampleFormat::Float32, 0.5, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = (dir.Path() / "crash.wav").string();
        const auto frames = static_cast<std::size_t>(c.seconds * c.rate);
        const int status = InChild([&] {
            WavWriter writer;
            std::string error;
            if (!writer.Open(path, c.rate, c.format, &error)) ::_exit(1);
            const auto iq = NumberedFrames(0, frames);
            for (std::size_t done = 0; done < frames; done += 333)
                if (!writer.Write(iq.data() + done, std::min<std::size_t>(333, frames - done), &error)) ::_exit(2);
            ::raise(SIGKILL);
        });
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
        const std::string bytes = ScratchDir::Contents(path);
        EXPECT_EQ(FieldAt(bytes, bytes.find("data") + 4), c.claimed) << "what a reader that trusts the header plays";
        const std::uint64_t played = PlayableFrames(path);
        EXPECT_GE(played, std::max<std::uint64_t>(1, c.claimed / (c.format == WavSampleFormat::Pcm16 ? 4 : 8)));
        EXPECT_LE(played, frames);
    }
}

// A file size limit stands for a full disk: the kernel writes what fits, then refuses.
TEST(Recording, AFailedWriteLeavesTheFileCutToWholeFramesAndItsHeaderTrue)
{
    ScratchDir dir;
    const std::string path = (dir.Path() / "full.wav").string();
    constexpr rlim_t kLimit = 100003;  // the header, 24980 frames and three bytes of one more
    const int status = InChild([&] {
        ::signal(SIGXFSZ, SIG_IGN);  // the write fails with EFBIG instead of ending the process
        WavWriter writer;
        std::string error;
        if (!writer.Open(path, 48000, WavSampleFormat::Pcm16, &error)) ::_exit(1);
        const rlimit limit{kLimit, kLimit};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        const auto iq = NumberedFrames(0, 48000);
        bool ok = true;
        for (std::size_t done = 0; ok && done < iq.size(); done += 4800) ok = writer.Write(iq.data() + done, 4800, &error);
        if (ok || writer.IsOpen()) ::_exit(3);
        const rlimit none{RLIM_INFINITY, RLIM_INFINITY};
        ::setrlimit(RLIMIT_FSIZE, &none);
        dir.File("message", error + "\n" + std::to_string(writer.Frames()));
    });
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(ScratchDir::Contents((dir.Path() / "message").string()), "writing the recording failed: File too large\n24980");

    const std::string bytes = ScratchDir::Contents(path);
    EXPECT_EQ(bytes.size(), 80u + 24980 * 4) << "cut to whole frames";
    EXPECT_EQ(FieldAt(bytes, 76), 24980u * 4) << "the data's size";
    EXPECT_EQ(FieldAt(bytes, 4), bytes.size() - 8) << "RIFF's size";
    EXPECT_EQ(PlayableFrames(path), 24980u);
}

TEST(Recording, PastWhatAPlainWavHoldsTheFileBecomesRf64)
{
    ScratchDir dir;
    const std::string path = (dir.Path() / "long.wav").string();
    // 4 GiB stand for this much here, so that the step is seen without writing them.
    WavWriter writer(40000);
    std::string error;
    ASSERT_TRUE(writer.Open(path, 8000, WavSampleFormat::Pcm16, &error)) << error;
    const auto iq = NumberedFrames(0, 12000);
    ASSERT_TRUE(writer.Write(iq.data(), 8000, &error)) << error;
    EXPECT_EQ(ScratchDir::Contents(path).substr(0, 4), "RIFF") << "32000 bytes: a plain WAV";
    EXPECT_EQ(PlayableFrames(path), 8000u);
    ASSERT_TRUE(writer.Write(iq.data() + 8000, 4000, &error)) << error;
    ASSERT_TRUE(writer.Close(&error)) << error;

    const std::string bytes = ScratchDir::Contents(path);
    ASSERT_EQ(bytes.size(), 80u + 48000);
    EXPECT_EQ(bytes.substr(0, 4), "RF64");
    EXPECT_EQ(FieldAt(bytes, 4), 0xFFFFFFFFu);
    EXPECT_EQ(bytes.substr(12, 4), "ds64") << "where the plain WAV had its JUNK chunk";
    EXPECT_EQ(FieldAt(bytes, 20), 48072u) << "RIFF's size, low half";
    EXPECT_EQ(FieldAt(bytes, 28), 48000u) << "the data's size, low half";
    EXPECT_EQ(FieldAt(bytes, 36), 12000u) << "the frames, low half";
    EXPECT_EQ(FieldAt(bytes, 76), 0xFFFFFFFFu) << "the data chunk points at ds64";
    EXPECT_EQ(PlayableFrames(path), 12000u);
}

// Recordings started and stopped again and again while the engine runs fast: each one is a
// single unbroken stretch of the I/Q, none carries a block from before its start, and each
// header says what its file holds. Ended by the engine's end, the last one is whole too.
TEST(Recording, StartedAndStoppedWhileListeningEachIsOneUnbrokenStretch)
{
    ScratchDir dir;
    const int rate = 768000;  // blocks of 7680 frames, a hundred a second
    const std::string band = dir.File("numbered.wav", test::WavFile(test::WavHeader().Layout(test::kFloat32).Rate(rate), [&] {
        std::string bytes;
        for (const auto& s : NumberedFrames(0, rate)) bytes += test::EncodeSample(test::kFloat32, s.real()) +
                                                               test::EncodeSample(test::kFloat32, s.imag());
        return bytes;
    }()));

    auto engine = std::make_unique<ListenEngine>();
    std::string error;
    engine->Start(OpenWavIqSource(band, false, true, &error), std::make_unique<Null>());
    ASSERT_EQ(WaitFor(*engine, [](const ListenStatus& s) { return s.state != ListenState::Starting; }).state,
              ListenState::Running) << engine->Status().message;

    const auto check = [&](const std::string& path, std::uint64_t recorded, std::uint64_t lost) {
        EXPECT_EQ(std::filesystem::file_size(path), 80 + 8 * recorded);
        if (recorded == 0) return;  // stopped before the next block came: the header alone
        WavReader reader;
        ASSERT_TRUE(reader.Open(path, false, &error)) << error;
        EXPECT_EQ(reader.Frames(), recorded) << "the header says what was recorded";
        std::vector<std::complex<float>> back(reader.Frames());
        ASSERT_EQ(reader.Read(back.data(), back.size(), &error), static_cast<long>(back.size()));
        if (lost > 0) return;  // the ring overflowed: a gap is counted, not hidden
        for (std::size_t k = 1; k < back.size(); ++k)
            ASSERT_EQ(NumberOf(back[k]), (NumberOf(back[k - 1]) + 1) % rate) << "a break after frame " << k - 1;
    };
    for (int round = 0; round < 40; ++round) {
        SCOPED_TRACE(round);
        const std::string path = (dir.Path() / ("take" + std::to_string(round) + ".wav")).string();
        ASSERT_TRUE(engine->StartRecording(path, WavSampleFormat::Float32, &error)) << error;
        std::this_thread::sleep_for(std::chrono::milliseconds(round % 4 * 15));
        engine->StopRecording();
        const ListenStatus status = engine->Status();
        EXPECT_TRUE(status.recordError.empty()) << status.recordError;
        check(path, status.recordedFrames, status.recordLostFrames);
    }

    const std::string last = (dir.Path() / "last.wav").string();
    ASSERT_TRUE(engine->StartRecording(last, WavSampleFormat::Float32, &error)) << error;
    std::this_thread::sleep_for(300ms);
    const std::uint64_t before = engine->Status().recordedFrames;
    engine.reset();
    WavReader reader;
    ASSERT_TRUE(reader.Open(last, false, &error)) << error;
    EXPECT_GE(reader.Frames(), before);
    EXPECT_EQ(std::filesystem::file_size(last), 80 + 8 * reader.Frames()) << "the header covers the whole file";
}

// The input going away (the sound server killed, the card unplugged) ends the recording
// with it, its header true at once; it does not stay open, a second behind, until listening
// starts again or the program ends.
TEST(Recording, ARecordingEndsWithTheInputThatFeedsIt)
{
    class GoesAway final : public IqSource {
    public:
        bool Start(std::string*) override { return true; }
        void Stop() override {}
        long Read(std::complex<float>* out, std::size_t n, std::chrono::microseconds) override
        {
            if (gone) return -1;
            std::this_thread::sleep_for(10ms);
            n = std::min<std::size_t>(n, 480);
            for (std::size_t i = 0; i < n; ++i) out[i] = Numbered(next_++);
            return static_cast<long>(n);
        }
        std::uint64_t LostFrames() const override { return 0; }
        int SampleRate() const override { return 48000; }
        std::string LastError() const override { return "the sound server went away"; }
        std::atomic<bool> gone{false};

    private:
        std::uint64_t next_ = 0;
    };
    ScratchDir dir;
    ListenEngine engine;
    auto source = std::make_unique<GoesAway>();
    GoesAway& input = *source;
    engine.Start(std::move(source), std::make_unique<Null>());
    ASSERT_EQ(WaitFor(engine, [](const ListenStatus& s) { return s.state != ListenState::Starting; }).state,
              ListenState::Running);
    const std::string path = (dir.Path() / "cut.wav").string();
    std::string error;
    ASSERT_TRUE(engine.StartRecording(path, WavSampleFormat::Float32, &error)) << error;
    std::this_thread::sleep_for(300ms);
    input.gone = true;
    const ListenStatus status = WaitFor(engine, [](const ListenStatus& s) { return !s.recording; });
    EXPECT_EQ(status.state, ListenState::Failed);
    EXPECT_FALSE(status.recording) << "the recording ended with the input";
    // Its header is true now, while the engine still stands as it failed.
    const ListenStatus closed = WaitFor(engine, [&](const ListenStatus& s) {
        return s.recordedFrames > 0 && std::filesystem::file_size(path) == 80 + 8 * s.recordedFrames;
    });
    WavReader reader;
    ASSERT_TRUE(reader.Open(path, false, &error)) << error;
    EXPECT_EQ(reader.Frames(), closed.recordedFrames);
    EXPECT_EQ(std::filesystem::file_size(path), 80 + 8 * reader.Frames()) << "the header covers the whole file";
}

}  // namespace
}  // namespace varnox
