// The emulator preloaded into a program linked normally against libftdi1 and libusb,
// configured only through its environment variables.

#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "FtdiUpload.h"
#include "TestSupport.h"
#include "UsbLog.h"

// POSIX leaves the declaration of this variable to the program.
extern char** environ;

namespace varnox::test {
namespace {

// What RunUpload returns when each step succeeds: the write gives its byte count, the other calls
// after the search give 0.
constexpr const char* Full317 = "find=1 open=0 bitmode=0 baud=0 write=317 close=0";

// LD_PRELOAD for the probe. A sanitizer build's probe needs the shared ASan runtime
// loaded ahead of anything preloaded, so it goes first when this process has one.
std::string PreloadList()
{
    std::string list;
    // The symbol resolves only in a process that contains ASan. With a statically linked runtime
    // it lies in the program's own file, so the file name must contain "libasan" before it is put
    // in the list. A blank separates LD_PRELOAD entries.
    if (void* asan = dlsym(RTLD_DEFAULT, "__asan_init")) {
        Dl_info info{};
        if (dladdr(asan, &info) != 0 && info.dli_fname != nullptr &&
            std::string_view(info.dli_fname).find("libasan") != std::string_view::npos)
            list = std::string(info.dli_fname) + ' ';
    }
    return list + VARNOX_USBEMU_LIBRARY;
}

// The probe program, preloaded with the emulator, fed commands through a pipe.
class PreloadedProbe {
public:
    // Starts the probe with its input and output on two pipes and its error output in the file
    // `errors`, which can be read once the probe has ended.
    PreloadedProbe(const std::map<std::string, std::string>& settings, const std::string& errors)
    {
        signal(SIGPIPE, SIG_IGN);  // a probe that died shows as EOF, not as our death
        int toChild[2], fromChild[2];
        // The flag keeps the original pipe ends out of the probe; the copies that dup2 makes on
        // its standard streams lose it. If the probe inherited the write end of its own input, it
        // would never see end of file and Finish would wait forever.
        if (pipe2(toChild, O_CLOEXEC) != 0 || pipe2(fromChild, O_CLOEXEC) != 0)
            throw std::runtime_error("pipe2 failed");

        std::vector<std::string> env;
        for (char** e = environ; *e != nullptr; ++e) {
            const std::string_view entry(*e);
            // Emulator settings in the environment of the test run are dropped, so the probe sees
            // just those passed in `settings`.
            if (!entry.starts_with("LD_PRELOAD=") && !entry.starts_with("VARNOX_USBEMU_"))
                env.emplace_back(entry);
        }
        env.push_back("LD_PRELOAD=" + PreloadList());
        for (const auto& [name, value] : settings)
            env.push_back(name + '=' + value);
        // These pointers lead into the strings of `env`, so that vector must be complete before
        // this loop and must outlive the spawn.
        std::vector<char*> envp;
        for (std::string& entry : env)
            envp.push_back(entry.data());
        envp.push_back(nullptr);
        std::string program = VARNOX_USBEMU_PROBE;
        char* argv[] = {program.data(), nullptr};

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, toChild[0], STDIN_FILENO);
        posix_spawn_file_actions_adddup2(&actions, fromChild[1], STDOUT_FILENO);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errors.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // posix_spawn returns the error number itself, hence strerror(rc) below. The probe's pipe
        // ends are closed here whatever the result; while this process held the write end, reading
        // after the probe's death would block instead of giving end of file.
        const int rc = posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv, envp.data());
        posix_spawn_file_actions_destroy(&actions);
        ::close(toChild[0]);
        ::close(fromChild[1]);
        toChild_ = toChild[1];
        fromChild_ = fromChild[0];
        if (rc != 0)
            throw std::runtime_error(std::string("cannot start the probe: ") + std::strerror(rc));
    }

    PreloadedProbe(const PreloadedProbe&) = delete;
    PreloadedProbe& operator=(const PreloadedProbe&) = delete;

    ~PreloadedProbe()
    {
        Finish();
        ::close(fromChild_);
    }

    // One upload; its result line, or "" if the probe is gone.
    std::string Upload(std::size_t bytes)
    {
        const std::string command = "upload " + std::to_string(bytes) + '\n';
        const auto size = static_cast<ssize_t>(command.size());
        // Once the probe is dead this write fails with EPIPE, SIGPIPE being ignored. If the probe
        // dies after taking the command, the read loop meets end of file and the line stays empty.
        if (::write(toChild_, command.data(), command.size()) != size)
            return "";
        std::string line;
        char c;
        // Reading single bytes leaves whatever follows the newline in the pipe for the next call,
        // as no buffer is kept in between.
        while (::read(fromChild_, &c, 1) == 1 && c != '\n')
            line += c;
        return line;
    }

    // Ends the probe and returns its wait status.
    int Finish()
    {
        // Closing the pipe is the end of input that makes the probe leave its loop, so it must
        // come before waitpid. A second call, such as the one in the destructor, skips both steps
        // and returns the saved status.
        if (toChild_ >= 0) {
            ::close(toChild_);
            toChild_ = -1;
        }
        if (pid_ > 0) {
            while (waitpid(pid_, &status_, 0) < 0 && errno == EINTR) {
            }
            pid_ = -1;
        }
        return status_;
    }

private:
    pid_t pid_ = -1;
    int toChild_ = -1;
    int fromChild_ = -1;
    int status_ = -1;
};

bool ExitedCleanly(int status) { return WIFEXITED(status) && WEXITSTATUS(status) == 0; }

// `dir` must stay declared ahead of the two paths, since members are initialised in declaration
// order and both are made from it.
class Preloaded : public ::testing::Test {
protected:
    TempDir dir;
    const std::string log = dir.File("usb.log");
    const std::string errors = dir.File("stderr");
};

TEST_F(Preloaded, ProgramUploadsThroughTheEmulatorWhichLogsIt)
{
    PreloadedProbe probe({{"VARNOX_USBEMU_LOG", log}}, errors);
    EXPECT_EQ(probe.Upload(317), Full317);
    EXPECT_EQ(probe.Upload(10000), "find=1 open=0 bitmode=0 baud=0 write=10000 close=0");
    EXPECT_TRUE(ExitedCleanly(probe.Finish())) << ReadFile(errors);

    const auto events = ReadUsbLog(log);
    const auto sessions = UsbSessions(events);
    ASSERT_EQ(sessions.size(), 2u);
    // The first 03 request is the 9600 baud that libftdi sets while opening (4138). After the
    // switch to bit-bang the same 9600 is sent as 38400: 3 MHz / 38400 = 78.125, where 78 is 4e
    // and the eighth is coded in the top bits.
    EXPECT_EQ(BriefLines(sessions[0]),
              (std::vector<std::string>{"OPEN VXEMU001", "CLAIM 0", "CTRL 40 00 0000 0001 0",
                                        "CTRL 40 03 4138 0000 0", "CTRL 40 0b 01ff 0001 0",
                                        "CTRL 40 03 c04e 0000 0", "BULK 02 [317 bytes]",
                                        "RELEASE 0", "CLOSE"}));
    // libftdi splits a write into chunks of 4096 bytes by default: 4096 + 4096 + 1808 = 10000.
    EXPECT_EQ(BulkSizes(sessions[1]), (std::vector<std::size_t>{4096, 4096, 1808}));
    EXPECT_EQ(SessionPayload(events, 0), UploadPattern(317));
    EXPECT_EQ(SessionPayload(events, 1), UploadPattern(10000));
}

struct EnvFaultCase {
    const char* fault;
    const char* upload;
};

// GoogleTest finds this by its name and prints the fault for a failing case instead of the bytes
// of the struct.
void PrintTo(const EnvFaultCase& c, std::ostream* os) { *os << '"' << c.fault << '"'; }

class PreloadedFault : public Preloaded, public ::testing::WithParamInterface<EnvFaultCase> {};

TEST_P(PreloadedFault, ComesFromTheEnvironment)
{
    PreloadedProbe probe({{"VARNOX_USBEMU_FAULT", GetParam().fault}}, errors);
    EXPECT_EQ(probe.Upload(317), GetParam().upload);
    EXPECT_TRUE(ExitedCleanly(probe.Finish())) << ReadFile(errors);
}

// Opening costs two control requests, the reset and the baud rate, so with "control-fail" the open
// still succeeds and the bit mode is the first call to fail. The close stays 0 because releasing
// the interface is not a control request.
INSTANTIATE_TEST_SUITE_P(
    Env, PreloadedFault,
    ::testing::Values(EnvFaultCase{"", Full317}, EnvFaultCase{"absent", "find=0"},
                      EnvFaultCase{"open-denied", "find=1 open=-4"},
                      EnvFaultCase{"busy", "find=1 open=-5"},
                      EnvFaultCase{"control-fail",
                                   "find=1 open=0 bitmode=-1 baud=-2 write=317 close=0"},
                      EnvFaultCase{"bulk-fail-from:1",
                                   "find=1 open=0 bitmode=0 baud=0 write=-1 close=0"}));

TEST_F(Preloaded, ControlFileChangesTheFaultUnderTheRunningProgram)
{
    const std::string control = dir.File("fault");
    PreloadedProbe probe({{"VARNOX_USBEMU_LOG", log},
                          {"VARNOX_USBEMU_FAULT", "absent"},
                          {"VARNOX_USBEMU_CONTROL", control}},
                         errors);
    struct Step {
        const char* control;  // nullptr: remove the file
        const char* upload;
    };
    // One probe runs through all the steps. Whenever the control file is missing, the fault from
    // the environment, "absent", applies again. In the unplug step the close gives -1 because the
    // interface of a vanished adapter cannot be released.
    const Step steps[] = {
        {nullptr, "find=0"},
        {"none\n", Full317},
        {"unplug-from:1", "find=1 open=0 bitmode=0 baud=0 write=-1 close=-1"},
        {"unplug-from:1", "find=0"},  // still gone: the fault has not changed
        {"", Full317},
        {nullptr, "find=0"},
    };
    for (const Step& step : steps) {
        if (step.control != nullptr)
            WriteFileAtomically(control, step.control);
        else
            std::filesystem::remove(control);
        EXPECT_EQ(probe.Upload(317), step.upload)
            << "control file: " << (step.control != nullptr ? step.control : "(none)");
    }
    EXPECT_TRUE(ExitedCleanly(probe.Finish())) << ReadFile(errors);

    const auto events = ReadUsbLog(log);
    // The three uploads that find nothing never open a device, so they leave no session. The
    // second session is the unplugged one: its single write failed and adds nothing to the
    // payload.
    ASSERT_EQ(UsbSessions(events).size(), 3u);
    EXPECT_EQ(SessionPayload(events, 0), UploadPattern(317));
    EXPECT_TRUE(SessionPayload(events, 1).empty());
    EXPECT_EQ(SessionPayload(events, 2), UploadPattern(317));
}

TEST_F(Preloaded, AdaptersComeFromTheEnvironmentInDeviceIndexOrder)
{
    PreloadedProbe probe({{"VARNOX_USBEMU_LOG", log}, {"VARNOX_USBEMU_SERIALS", "VXB1,VXB2"}},
                         errors);
    EXPECT_EQ(probe.Upload(317), "find=2 open=0 bitmode=0 baud=0 write=317 close=0");
    EXPECT_TRUE(ExitedCleanly(probe.Finish())) << ReadFile(errors);
    // The probe takes the first adapter the list holds.
    const auto sessions = UsbSessions(ReadUsbLog(log));
    ASSERT_EQ(sessions.size(), 1u);
    EXPECT_EQ(BriefLine(sessions[0].front()), "OPEN VXB1");
}

TEST_F(Preloaded, UnknownFaultStopsTheProgramWithAMessage)
{
    PreloadedProbe probe({{"VARNOX_USBEMU_FAULT", "bulk-fail-from:x"}}, errors);
    // The emulator reads its environment on the first libusb call, which happens inside this
    // upload, so the probe starts normally and then aborts before it can answer.
    EXPECT_EQ(probe.Upload(317), "");
    const int status = probe.Finish();
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGABRT) << "wait status " << status;
    EXPECT_NE(ReadFile(errors).find("unknown fault 'bulk-fail-from:x'"), std::string::npos)
        << ReadFile(errors);
}

}  // namespace
}  // namespace varnox::test
