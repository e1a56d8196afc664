// A PulseAudio server of the test's own, with null sinks to play I/Q into and capture from; gone at the end of the scope.
#pragma once

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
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
// "audio" (mono 48 kHz, where the listening engine plays).
class PulseServer {
public:
    PulseServer() : dir_("varnox_pulse")
    {
        socket_ = (dir_.Path() / "native").string();
        const std::string script = dir_.File("server.pa",
            "load-module module-native-protocol-unix socket=" + socket_ + " auth-anonymous=1\n"
            "load-module module-null-sink sink_name=iq format=float32le rate=192000 channels=2\n"
            "load-module module-null-sink sink_name=audio format=float32le rate=48000 channels=1\n");
        const std::string runtime = (dir_.Path() / "runtime").string();
        ::mkdir(runtime.c_str(), 0700);
        ::setenv("PULSE_SERVER", ("unix:" + socket_).c_str(), 1);
        ::setenv("HOME", dir_.Path().c_str(), 1);
        ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (dir_.Path() / "config").c_str(), 1);
        pid_ = ::fork();
        if (pid_ == 0) {
            const std::string log = (dir_.Path() / "server.log").string();
            if (!std::freopen(log.c_str(), "w", stderr)) std::_Exit(126);
            ::execlp("pulseaudio", "pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--realtime=no",
                     "--high-priority=no", "--use-pid-file=no", "--disallow-module-loading=no", "--log-level=error",
                     "-F", script.c_str(), static_cast<char*>(nullptr));
            std::_Exit(127);
        }
        // Up when it lists its devices; a second is plenty on a busy machine.
        for (int i = 0; i < 100 && !Up(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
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

    // Runs pactl against this server; true when it succeeded.
    bool Pactl(const std::string& arguments) const
    {
        return std::system(("pactl " + arguments + " >/dev/null 2>&1").c_str()) == 0;
    }

    std::string Log() const
    {
        std::ifstream in(dir_.Path() / "server.log");
        return {std::istreambuf_iterator<char>(in), {}};
    }

private:
    ScratchDir dir_;
    std::string socket_;
    pid_t pid_ = -1;
};

}  // namespace varnox::test
