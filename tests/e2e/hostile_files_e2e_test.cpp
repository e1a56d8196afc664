// I/Q files and paths that cannot be heard, given to the real program: the Listen window
// says why (read over the accessibility tree, as a screen reader reads it) or the command
// line refuses the path with exit status 2; the program carries on, keeps its memory small
// and ends cleanly. Files at other programs' rates play. The sanitizer build builds this
// one end-to-end test and runs its own program, so AddressSanitizer and UBSan watch each
// file on its whole way through the program.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cctype>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "ProgramForScreenReader.h"
#include "tests/sound/PulseServer.h"
#include "tests/sound/WavBytes.h"

namespace varnox::e2e {
namespace {

using test::WavHeader;

constexpr std::chrono::milliseconds TellLimit = 60s;  // a start under the sanitizers is slow
// The program with a file it refuses or plays peaks at 39 to 46 MB, and at 96 to 116 MB
// under AddressSanitizer; a rate from a header trusted for the recording ring and the
// spectrum took 840 MB at 100 MHz, and more than there is at 2^31.
constexpr long PeakMemoryLimitKb = 250 * 1024;

struct IqFile {
    const char* name;
    std::string bytes;
    std::string told;  // the Listen window's status, after the file's path
};

std::string Frames(test::SampleLayout layout, std::size_t n)
{
    std::vector<std::complex<double>> frames(n);
    for (std::size_t i = 0; i < n; ++i) frames[i] = {0.25 * std::cos(0.3 * i), 0.25 * std::sin(0.3 * i)};
    return test::EncodeFrames(layout, frames);
}

std::vector<IqFile> Files()
{
    const std::string pcm = Frames(test::kPcm16, 4800);
    const auto wav = [&](const WavHeader& h) { return test::WavFile(h, pcm); };
    const std::string good = wav(WavHeader());
    const std::string riff = good.substr(0, 12);
    const auto rate = [](const std::string& n) { return ": the sample rate is " + n + " samples a second; files from 8000 to 768000 can be heard"; };
    return {
        {"rate-0", wav(WavHeader().Rate(0)), rate("0")},
        {"rate-1", wav(WavHeader().Rate(1)), rate("1")},
        {"rate-99", wav(WavHeader().Rate(99)), rate("99")},
        {"rate-7999", wav(WavHeader().Rate(7999)), rate("7999")},
        {"rate-768001", wav(WavHeader().Rate(768001)), rate("768001")},
        {"rate-2147483647", wav(WavHeader().Rate(2147483647)), rate("2147483647")},
        {"rate-4GHz", wav(WavHeader().Rate(4000000000u)), rate("4000000000")},
        {"chunk-0xFFFFFFFF", riff + test::Chunk("LIST", "x", 0xFFFFFFFFu) + good.substr(12),
         ": a chunk claims more than the file holds: the file is damaged"},
        {"cut-in-the-format", good.substr(0, 30), ": the format chunk is cut short"},
        {"empty", "", ": the file is empty"},
        {"mono", wav(WavHeader().Channels(1)), ": the file is mono; I/Q needs two channels (I left, Q right)"},
        {"8-bit", wav(WavHeader().Layout(test::SampleLayout{1, 8})),
         ": 8-bit samples are not supported; use 16-, 24- or 32-bit PCM or 32- or 64-bit float"},
        {"odd-block-align", wav(WavHeader().BlockAlign(5)),
         ": the format chunk says a frame takes 5 bytes, but two 16-bit samples take 4"},
        {"extensible-bad-subformat", wav(WavHeader().Extensible(std::string(14, '\x55'))),
         ": the format chunk names a sample format that is neither PCM nor float"},
        {"rf64-without-ds64", wav(WavHeader().Rf64(false)), ": an RF64 file without the ds64 chunk that holds its sizes"},
        // Other programs' recordings, and one cut by a crash: these play.
        {"12kHz-pcm24", test::WavFile(WavHeader().Layout(test::kPcm24).Rate(12000), Frames(test::kPcm24, 12000)), ""},
        {"44k1-extensible-pcm16", test::WavFile(WavHeader().Rate(44100).Extensible(), Frames(test::kPcm16, 44100)), ""},
        {"250kHz-rf64-float", test::WavFile(WavHeader().Layout(test::kFloat32).Rate(250000).Rf64(), Frames(test::kFloat32, 25000)), ""},
        {"cut-by-a-crash", test::WavFile(WavHeader().DataSize(0), Frames(test::kPcm16, 48000)), ""},
    };
}

long PeakMemoryKb(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.starts_with("VmHWM:")) return std::stol(line.substr(6));
    return -1;
}

class ListeningToAFile : public ProgramForScreenReader, public ::testing::WithParamInterface<std::size_t> {
protected:
    void SetUp() override
    {
        ProgramForScreenReader::SetUp();
        // The sound server points this process at itself: put that back afterwards.
        for (const char* name : {"PULSE_SERVER", "HOME", "XDG_RUNTIME_DIR", "XDG_CONFIG_HOME"})
            savedEnv_.emplace_back(name, std::getenv(name) ? std::optional<std::string>(std::getenv(name)) : std::nullopt);
        sound_ = std::make_unique<test::PulseServer>();
        ASSERT_TRUE(sound_->Up()) << "pulseaudio did not start (package pulseaudio): " << sound_->Log();
        // The sanitizers' reports go to the program's output, which a failure prints.
        programEnv_.emplace_back("ASAN_OPTIONS", "detect_leaks=1");
        programEnv_.emplace_back("LSAN_OPTIONS", "suppressions=" VARNOX_PROGRAM_LEAKS);
    }

    void TearDown() override
    {
        ProgramForScreenReader::TearDown();
        sound_.reset();
        for (const auto& [name, value] : savedEnv_)
            if (value)
                ::setenv(name.c_str(), value->c_str(), 1);
            else
                ::unsetenv(name.c_str());
    }

    // Whether some object in the program's accessible tree has this name.
    bool Shown(const std::string& name)
    {
        try {
            return Tree().contains(name);
        } catch (const std::runtime_error&) {
            return false;  // the program not on the accessibility bus yet
        }
    }

    std::unique_ptr<test::PulseServer> sound_;
    std::vector<std::pair<std::string, std::optional<std::string>>> savedEnv_;
};

INSTANTIATE_TEST_SUITE_P(Files, ListeningToAFile, ::testing::Range<std::size_t>(0, Files().size()),
                         [](const auto& info) {
                             std::string name = Files()[info.param].name;
                             for (char& c : name)
                                 if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                             return name;
                         });

TEST_P(ListeningToAFile, IsToldOrPlayedAndTheProgramCarriesOnAndEndsCleanly)
{
    const IqFile file = Files()[GetParam()];
    const std::string path = dir_.File(std::string(file.name) + ".wav");
    std::ofstream(path, std::ios::binary) << file.bytes;

    Launched("none", {"--listen", "--iq-file", path});
    if (!file.told.empty()) {
        const std::string told = "Cannot listen to " + path + file.told;
        EXPECT_TRUE(WaitUntil("the Listen window to tell why", [&] { return Shown(told); }, TellLimit)) << told;
    } else {
        std::uint32_t fileRate = 0;
        std::memcpy(&fileRate, file.bytes.data() + file.bytes.find("fmt ") + 12, 4);
        const std::string listening = "Listening at " + std::to_string(fileRate) + " samples a second.";
        EXPECT_TRUE(WaitUntil("listening", [&] { return Shown(listening); }, TellLimit)) << listening;
        std::this_thread::sleep_for(2s);
        EXPECT_TRUE(Shown(listening)) << "and it goes on";
    }
    EXPECT_TRUE(program_->Running());
    EXPECT_TRUE(MainWindowVisible());
    const long peak = PeakMemoryKb(program_->Pid());
    EXPECT_GT(peak, 0);
    EXPECT_LT(peak, PeakMemoryLimitKb) << "kB at the most";

    program_->Signal(SIGTERM);
    EXPECT_EQ(program_->WaitForExit(30s), std::optional<int>(0)) << "no sanitizer's report, no crash at the end";
}

// What is no file at all is refused by the command line's check, before any window, and
// at once: a named pipe is never opened so that it could wait for a writer.
TEST(AnIqPathThatIsNoFile, IsRefusedAtStartWithExitStatus2)
{
    test::TempDir dir;
    const std::string fifo = dir.File("pipe.wav");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string socket = dir.File("socket.wav");
    const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, socket.c_str(), sizeof address.sun_path - 1);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    const std::string folder = dir.File("");
    const struct {
        std::string path;
        const char* reason;
    } cases[] = {
        {fifo, "it is a named pipe, not a file"},
        {"/dev/zero", "it is a device, not a file"},
        {socket, "it is a socket, not a file"},
        {folder, "it is a folder"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const CommandResult run =
            RunCommand({VARNOX_PROGRAM, "--listen", "--iq-file", c.path},
                       Environment::Inherited().Set("ASAN_OPTIONS", "detect_leaks=1").Set("QT_QPA_PLATFORM", "offscreen"), 20s);
        EXPECT_FALSE(run.timedOut) << "the check waits";
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_NE(run.errors.find("--iq-file '" + c.path + "' cannot be read: " + c.reason + "."), std::string::npos)
            << run.errors;
    }
    ::close(listener);
}

}  // namespace
}  // namespace varnox::e2e
