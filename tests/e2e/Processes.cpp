/*
 * Starts child processes with fork and exec, collects what they print and ends them together with
 * their process group. RunCommand and ChildProcess both go through Spawn: the first drains two
 * pipes until the command ends or its deadline passes, the second sends output to a file and
 * leaves the child running. WaitExited looks for an exit without collecting it and Reap then takes
 * the status, in that order, because an unreaped child keeps its process id from being given to
 * another process. reaped_ records that a ChildProcess no longer owns its id.
 */
#include "Processes.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <stdexcept>
#include <system_error>
#include <thread>

extern char** environ;

namespace varnox::e2e {

namespace {

using Clock = std::chrono::steady_clock;

[[noreturn]] void ThrowErrno(const std::string& what)
{
    throw std::system_error(errno, std::generic_category(), what);
}

class Fd {
public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() { Close(); }
    int Get() const { return fd_; }
    void Close()
    {
        if (fd_ >= 0)
            ::close(fd_);
        // Makes a second Close do nothing, so RunCommand can close its write ends early and still
        // leave the destructor to run.
        fd_ = -1;
    }

private:
    int fd_;
};

int OpenOrThrow(const std::string& path, int flags)
{
    // Close-on-exec keeps this descriptor itself out of the children; they get the copies that
    // dup2 makes in Spawn, which do not carry the flag.
    const int fd = ::open(path.c_str(), flags | O_CLOEXEC, 0644);
    if (fd < 0)
        ThrowErrno("cannot open " + path);
    return fd;
}

std::vector<char*> Pointers(const std::vector<std::string>& strings)
{
    // The pointers borrow from `strings`, which must outlive them unchanged. The closing nullptr
    // is the end mark execvpe needs.
    std::vector<char*> pointers;
    for (const std::string& s : strings)
        pointers.push_back(const_cast<char*>(s.c_str()));
    pointers.push_back(nullptr);
    return pointers;
}

// The child gets a session (and so a process group) of its own, so that ending the group
// ends everything it started, and it is killed should the test process die first.
pid_t Spawn(const std::vector<std::string>& argv, const Environment& env, int in, int out, int err,
            int extraFd, const std::string& workingDirectory = {})
{
    if (argv.empty())
        throw std::invalid_argument("no command");
    // Both arrays are built before the fork, so that the child has no memory to allocate between
    // fork and exec, where another thread's lock could be held forever.
    std::vector<char*> args = Pointers(argv);
    std::vector<char*> envp = Pointers(env.Entries());
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid < 0)
        ThrowErrno("fork");
    if (pid == 0) {
        ::setsid();
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        // If the parent died between fork and prctl, the death signal would not come any more. A
        // changed parent id shows that case, and the child leaves by itself.
        if (::getppid() != parent)
            ::_exit(127);
        // The parent sees a failed step here only as exit status 127, the same as for a program
        // that could not be started.
        if (!workingDirectory.empty() && ::chdir(workingDirectory.c_str()) != 0)
            ::_exit(127);
        if (::dup2(in, 0) < 0 || ::dup2(out, 1) < 0 || ::dup2(err, 2) < 0)
            ::_exit(127);
        // dup2 of a descriptor onto itself does nothing and would leave close-on-exec set, so for
        // 3 the flag is cleared by hand.
        if (extraFd == 3)
            ::fcntl(3, F_SETFD, 0);
        else if (extraFd >= 0 && ::dup2(extraFd, 3) < 0)
            ::_exit(127);
        ::execvpe(args[0], args.data(), envp.data());
        ::_exit(127);
    }
    return pid;
}

// Waits up to `limit` for the child to exit, leaving it unreaped so that its process group
// id stays taken while the rest of the group is signalled.
bool WaitExited(pid_t pid, std::chrono::milliseconds limit)
{
    const auto deadline = Clock::now() + limit;
    for (;;) {
        // Zeroed because waitid with WNOHANG also returns 0 when the child is still running;
        // si_pid then stays 0 and tells the two cases apart.
        siginfo_t info{};
        const int rc = ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT);
        if (rc == 0 && info.si_pid == pid)
            return true;
        if (rc < 0 && errno != EINTR)
            return true;  // nothing left to wait for
        // Tested after the first waitid, so a limit of 0 still asks once. Running relies on that.
        if (Clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

int Reap(pid_t pid)
{
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR)
            return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

Environment Environment::Inherited()
{
    Environment env;
    for (char** e = environ; e != nullptr && *e != nullptr; ++e)
        env.entries_.emplace_back(*e);
    return env;
}

Environment& Environment::Set(const std::string& name, const std::string& value)
{
    // Removing the old entry first keeps one entry per name, whichever value the child would have
    // picked from two.
    Unset(name);
    entries_.push_back(name + "=" + value);
    return *this;
}

Environment& Environment::Unset(const std::string& name)
{
    // The "=" belongs to the prefix, so that removing QT_SCALE_FACTOR leaves a longer name such as
    // QT_SCALE_FACTOR_X alone.
    const std::string prefix = name + "=";
    std::erase_if(entries_, [&](const std::string& e) { return e.starts_with(prefix); });
    return *this;
}

CommandResult RunCommand(const std::vector<std::string>& argv, const Environment& env,
                         std::chrono::milliseconds limit)
{
    // One deadline covers both the reading and the wait for the exit, so the two together stay
    // within `limit`.
    const auto deadline = Clock::now() + limit;
    int outFds[2], errFds[2];
    if (::pipe2(outFds, O_CLOEXEC) < 0)
        ThrowErrno("pipe");
    Fd outRead(outFds[0]);
    Fd outWrite(outFds[1]);
    if (::pipe2(errFds, O_CLOEXEC) < 0)
        ThrowErrno("pipe");
    Fd errRead(errFds[0]);
    Fd errWrite(errFds[1]);
    Fd devNull(OpenOrThrow("/dev/null", O_RDWR));
    const pid_t pid = Spawn(argv, env, devNull.Get(), outWrite.Get(), errWrite.Get(), -1);
    // The child holds copies of the write ends. While ours stayed open, the read ends would not
    // reach their end and the loop would run to the deadline.
    outWrite.Close();
    errWrite.Close();

    CommandResult result;
    // Both pipes until both are at their end, so that neither can fill up and stall the child.
    pollfd fds[2] = {{outRead.Get(), POLLIN, 0}, {errRead.Get(), POLLIN, 0}};
    std::string* texts[2] = {&result.output, &result.errors};
    char buffer[4096];
    while (fds[0].fd >= 0 || fds[1].fd >= 0) {
        // Rounded down to whole milliseconds: 0.4 ms left counts as 0 and ends the loop. This also
        // keeps a negative timeout, which means no limit, away from poll.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) {
            result.timedOut = true;
            break;
        }
        const int ready = ::poll(fds, 2, static_cast<int>(left.count()));
        if (ready <= 0)
            continue;  // interrupted, or the deadline check above ends the loop
        for (int i = 0; i < 2; ++i) {
            // Any event leads to a read, a hang-up too: what is left in the pipe is read first,
            // and then a read of 0 marks its end.
            if (fds[i].fd < 0 || fds[i].revents == 0)
                continue;
            const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                fds[i].fd = -1;  // poll skips negative descriptors
            else
                texts[i]->append(buffer, static_cast<std::size_t>(n));
        }
    }
    // Closed pipes do not prove an exit, since a child can close its output and go on, so the rest
    // of the time goes to waiting for it.
    if (!result.timedOut) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        result.timedOut = !WaitExited(pid, std::max(left, std::chrono::milliseconds(0)));
    }
    ::kill(-pid, SIGKILL);  // a timed-out command, or anything it left behind in its group
    const int code = Reap(pid);
    // After a timeout exitCode stays -1.
    if (!result.timedOut)
        result.exitCode = code;
    return result;
}

ChildProcess::ChildProcess(const std::vector<std::string>& argv, const Environment& env,
                           const std::string& outputPath, int extraFd,
                           const std::string& workingDirectory)
{
    Fd devNull(OpenOrThrow("/dev/null", O_RDONLY));
    Fd output(OpenOrThrow(outputPath, O_WRONLY | O_CREAT | O_APPEND));
    // Output and errors share one descriptor, so they land in the file in the order they were
    // written. The child has its own copies; ours close when the constructor returns.
    pid_ = Spawn(argv, env, devNull.Get(), output.Get(), output.Get(), extraFd, workingDirectory);
}

ChildProcess::~ChildProcess()
{
    Stop();
}

bool ChildProcess::Running()
{
    return !reaped_ && !WaitExited(pid_, std::chrono::milliseconds(0));
}

void ChildProcess::Stop()
{
    if (reaped_ || pid_ < 0)
        return;
    ::kill(-pid_, SIGTERM);
    if (!WaitExited(pid_, std::chrono::seconds(3))) {
        ::kill(-pid_, SIGKILL);
        WaitExited(pid_, std::chrono::seconds(3));
    }
    ::kill(-pid_, SIGKILL);  // whatever else the child started in its group
    Reap(pid_);
    reaped_ = true;
}

void ChildProcess::Signal(int signal)
{
    if (!reaped_ && pid_ > 0)
        ::kill(pid_, signal);
}

std::optional<int> ChildProcess::WaitForExit(std::chrono::milliseconds limit)
{
    // A child that was already reaped, by Stop or an earlier call, also gives nothing, so the exit
    // status can be had once.
    if (reaped_ || pid_ < 0 || !WaitExited(pid_, limit))
        return std::nullopt;
    const int code = Reap(pid_);
    reaped_ = true;
    ::kill(-pid_, SIGKILL);  // anything it left behind in its group
    return code;
}

}  // namespace varnox::e2e
