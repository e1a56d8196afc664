// A PulseAudio server of the test's own, with null sinks to play I/Q into and capture from; gone at the end of the scope.
#pragma once

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "sound/IqSource.h"
#include "tests/support/ScratchDir.h"

namespace varnox::test {

// The server runs with a private home and runtime directory and listens on a socket of
// its own; PULSE_SERVER points this process (and pactl) at it, so the tests never touch a
// desktop's sound. Sinks: "iq" (stereo float at 192 kHz, where the tests play I/Q) and
// "audio" (mono 48 kHz, where the listening engine plays). It can be killed and started
// again on the same socket, and stopped (SIGSTOP) to stand for a server that hangs.
// Made with allowModules false, it refuses every module a client asks it to load, as a
// server without module-null-sink would.
class PulseServer {
public:
    explicit PulseServer(bool allowModules = true) : dir_("varnox_pulse"), allowModules_(allowModules)
    {
        socket_ = (dir_.Path() / "native").string();
        script_ = dir_.File("server.pa",
            "load-module module-native-protocol-unix socket=" + socket_ + " auth-anonymous=1\n"
            "load-module module-null-sink " + kIqSink + "\n"
            "load-module module-null-sink sink_name=audio format=float32le rate=48000 channels=1\n");
        const std::string runtime = (dir_.Path() / "runtime").string();
        ::mkdir(runtime.c_str(), 0700);
        ::setenv("PULSE_SERVER", ("unix:" + socket_).c_str(), 1);
        ::setenv("HOME", dir_.Path().c_str(), 1);
        ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (dir_.Path() / "config").c_str(), 1);
        Launch();
    }
    ~PulseServer() { Kill(); }
    PulseServer(const PulseServer&) = delete;
    PulseServer& operator=(const PulseServer&) = delete;

    bool Up() const
    {
        std::string error;
        return !ListOutputs(&error).empty();
    }

    void Kill()
    {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

    // Killed, and started again on the same socket with the same sinks: a server restarted.
    void Restart()
    {
        Kill();
        Launch();
    }

    // SIGSTOP: the server keeps its socket and answers nothing, as one that hangs.
    void Freeze() const
    {
        if (pid_ > 0) ::kill(pid_, SIGSTOP);
    }
    void Thaw() const
    {
        if (pid_ > 0) ::kill(pid_, SIGCONT);
    }

    // Runs pactl against this server; true when it succeeded.
    bool Pactl(const std::string& arguments) const
    {
        return std::system(("pactl " + arguments + " >/dev/null 2>&1").c_str()) == 0;
    }

    // The index of the module that made a null sink, for unloading that one alone; -1 if none.
    int ModuleOf(const std::string& sink) const
    {
        FILE* out = ::popen("pactl list short modules 2>/dev/null", "r");
        if (!out) return -1;
        int index = -1;
        char line[512];
        while (std::fgets(line, sizeof line, out))
            if (std::string(line).find("sink_name=" + sink + " ") != std::string::npos) index = std::atoi(line);
        ::pclose(out);
        return index;
    }

    std::string Log() const
    {
        std::ifstream in(dir_.Path() / "server.log");
        return {std::istreambuf_iterator<char>(in), {}};
    }

    // The arguments that make the "iq" sink, for loading it again after it was unloaded.
    static constexpr const char* kIqSink = "sink_name=iq format=float32le rate=192000 channels=2";

private:
    void Launch()
    {
        pid_ = ::fork();
        if (pid_ == 0) {
            const std::string log = (dir_.Path() / "server.log").string();
            if (!std::freopen(log.c_str(), "a", stderr)) std::_Exit(126);
            ::execlp("pulseaudio", "pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--realtime=no",
                     "--high-priority=no", "--use-pid-file=no",
                     allowModules_ ? "--disallow-module-loading=no" : "--disallow-module-loading=yes", "--log-level=error",
                     "-F", script_.c_str(), static_cast<char*>(nullptr));
            std::_Exit(127);
        }
        // Up when it lists its devices; a second is plenty on a busy machine.
        for (int i = 0; i < 100 && !Up(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }

    ScratchDir dir_;
    const bool allowModules_;
    std::string socket_;
    std::string script_;
    pid_t pid_ = -1;
};

}  // namespace varnox::test
