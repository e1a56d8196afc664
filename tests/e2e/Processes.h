// Child processes for the end-to-end tests: each runs in a process group of its own, dies
// with the test process, and is ended (group and all) when its owner goes away.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace varnox::e2e {

// An environment for a child: the test's own, with variables set or removed.
class Environment {
public:
    static Environment Inherited();
    Environment& Set(const std::string& name, const std::string& value);
    Environment& Unset(const std::string& name);
    const std::vector<std::string>& Entries() const { return entries_; }

private:
    std::vector<std::string> entries_;  // "NAME=value"
};

struct CommandResult {
    int exitCode = -1;  // -1 if it did not exit normally
    bool timedOut = false;
    std::string output;  // standard output
    std::string errors;  // standard error
};

// Runs a short command to its end; after `limit` its group is killed and the result says
// timedOut.
CommandResult RunCommand(const std::vector<std::string>& argv, const Environment& env,
                         std::chrono::milliseconds limit);

// A long-running child. Standard output and error go to `outputPath` (appended).
// `extraFd`, if not -1, is handed to the child as its descriptor 3. An empty
// `workingDirectory` keeps the test's own.
class ChildProcess {
public:
    ChildProcess(const std::vector<std::string>& argv, const Environment& env,
                 const std::string& outputPath, int extraFd = -1,
                 const std::string& workingDirectory = {});
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    ~ChildProcess();

    pid_t Pid() const { return pid_; }
    // True while the child has not exited.
    bool Running();
    // SIGTERM to the group, SIGKILL to whatever is left after a grace period, then reaps.
    void Stop();
    // A signal to the child alone, as a shutdown or a terminal would send it.
    void Signal(int signal);
    // Waits for the child to end by itself; its exit status, -1 if a signal ended it, or
    // nothing if it is still running when the limit is up.
    std::optional<int> WaitForExit(std::chrono::milliseconds limit);

private:
    pid_t pid_ = -1;
    bool reaped_ = false;
};

}  // namespace varnox::e2e
