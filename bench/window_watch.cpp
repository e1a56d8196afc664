// Starts a program on the X display in DISPLAY and times it until its window is shown.
//
//   varnox_window_watch [--timeout SECONDS] [--preload LIBRARY] -- PROGRAM [ARGUMENTS...]
//
// Prints one line and ends the program (SIGTERM, then SIGKILL after two seconds):
//   map_ms=<launch to the program's first top-level window being mapped>
//   paint_ms=<launch to the first drawing into that window once mapped; -1 if none came>
//   vmhwm_kb=<VmHWM of the program, read once the window has been drawn>
//   cpu_ms=<CPU time all of the program's threads had run when the window was mapped>
// The CPU time hardly depends on what else the machine runs, where the times from launch do.
// Launch is the moment before fork. A window counts as the program's when its _NET_WM_PID
// is the program's process id. The watcher takes X events as they come (no polling of the
// window list), so the figures carry no sampling interval. --preload puts LIBRARY into the
// program's LD_PRELOAD only, not into the watcher's own.
//
// Exit status 0 once the window was seen; 1 when it did not appear within the timeout
// (default 20 s), the program ended on its own, or something failed. The program is ended
// in every case, and dies with the watcher should the watcher be killed.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <dirent.h>

#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>
#include <string>

#ifdef VARNOX_WATCH_DAMAGE
// libXdamage's few entry points, declared here since only the run-time library is
// installed. Stable since DAMAGE 1.1.
extern "C" {
typedef XID Damage;
Bool XDamageQueryExtension(Display* dpy, int* eventBase, int* errorBase);
Status XDamageQueryVersion(Display* dpy, int* major, int* minor);
Damage XDamageCreate(Display* dpy, Drawable drawable, int level);
}
constexpr int DamageReportRawRectangles = 0;
constexpr int DamageNotifyOffset = 0;
#endif

namespace {

volatile sig_atomic_t childPid = 0;

double NowMs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return 1e3 * static_cast<double>(ts.tv_sec) + 1e-6 * static_cast<double>(ts.tv_nsec);
}

void OnSignal(int sig)
{
    if (childPid > 0)
        kill(childPid, SIGKILL);
    signal(sig, SIG_DFL);
    raise(sig);
}

// Windows can vanish between an event and the request about them; that is no failure.
int IgnoreXErrors(Display*, XErrorEvent*)
{
    return 0;
}

long WindowPid(Display* dpy, Window w, Atom netWmPid)
{
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    long pid = -1;
    if (XGetWindowProperty(dpy, w, netWmPid, 0, 1, False, XA_CARDINAL, &type, &format, &count, &after,
                           &data) == Success &&
        data != nullptr && type == XA_CARDINAL && format == 32 && count == 1)
        pid = static_cast<long>(*reinterpret_cast<unsigned long*>(data));
    if (data != nullptr)
        XFree(data);
    return pid;
}

long VmHwmKb(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::strtol(line.c_str() + 6, nullptr, 10);
    return -1;
}

// The scheduler's run time of every thread of `pid`, in nanoseconds (first field of each
// thread's schedstat); -1 if it cannot be read.
double CpuMs(pid_t pid)
{
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    DIR* dir = opendir(tasks.c_str());
    if (dir == nullptr)
        return -1;
    double ns = 0;
    while (const dirent* entry = readdir(dir)) {
        if (entry->d_name[0] == '.')
            continue;
        std::ifstream stat(tasks + "/" + entry->d_name + "/schedstat");
        double run = 0;
        if (stat >> run)
            ns += run;
    }
    closedir(dir);
    return ns / 1e6;
}

bool Reaped(pid_t pid)
{
    int status = 0;
    const pid_t r = waitpid(pid, &status, WNOHANG);
    return r == pid || (r < 0 && errno == ECHILD);
}

void EndProgram(pid_t pid)
{
    if (Reaped(pid))
        return;
    kill(pid, SIGTERM);
    const double deadline = NowMs() + 2000;
    while (NowMs() < deadline) {
        if (Reaped(pid))
            return;
        usleep(5000);
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

int Usage()
{
    std::fprintf(stderr,
                 "usage: varnox_window_watch [--timeout SECONDS] [--preload LIBRARY] -- PROGRAM "
                 "[ARGUMENTS...]\n");
    return 1;
}

}  // namespace

int main(int argc, char* argv[])
{
    double timeoutMs = 20000;
    const char* preload = nullptr;
    int first = 1;
    for (; first < argc; ++first) {
        const std::string arg = argv[first];
        if (arg == "--") {
            ++first;
            break;
        }
        if (arg == "--timeout" && first + 1 < argc)
            timeoutMs = 1000 * std::atof(argv[++first]);
        else if (arg == "--preload" && first + 1 < argc)
            preload = argv[++first];
        else
            return Usage();
    }
    if (first >= argc || timeoutMs <= 0)
        return Usage();

    Display* dpy = XOpenDisplay(nullptr);
    if (dpy == nullptr) {
        std::fprintf(stderr, "varnox_window_watch: cannot open the display\n");
        return 1;
    }
    XSetErrorHandler(IgnoreXErrors);
    const Window root = DefaultRootWindow(dpy);
    const Atom netWmPid = XInternAtom(dpy, "_NET_WM_PID", False);
    XSelectInput(dpy, root, SubstructureNotifyMask);
#ifdef VARNOX_WATCH_DAMAGE
    int damageEvent = 0;
    int damageError = 0;
    int major = 1;
    int minor = 1;
    const bool damage = XDamageQueryExtension(dpy, &damageEvent, &damageError) &&
                        XDamageQueryVersion(dpy, &major, &minor);
#endif
    XSync(dpy, False);

    signal(SIGTERM, OnSignal);
    signal(SIGINT, OnSignal);
    signal(SIGHUP, OnSignal);

    const double launch = NowMs();
    const pid_t pid = fork();
    if (pid < 0) {
        std::perror("varnox_window_watch: fork");
        return 1;
    }
    if (pid == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        close(ConnectionNumber(dpy));
        if (preload != nullptr)
            setenv("LD_PRELOAD", preload, 1);
        execvp(argv[first], argv + first);
        std::perror("varnox_window_watch: exec");
        _exit(127);
    }
    childPid = pid;

    std::set<Window> created;
    Window shown = None;
    double mapMs = -1;
    double paintMs = -1;
    double cpuMs = -1;
    bool ended = false;
    const double deadline = launch + timeoutMs;
    // After the map, the first drawing is waited for this long at most.
    constexpr double PaintWaitMs = 5000;
    while (paintMs < 0) {
        while (XPending(dpy) > 0) {
            XEvent ev;
            XNextEvent(dpy, &ev);
            const double at = NowMs();
            if (ev.type == CreateNotify && ev.xcreatewindow.parent == root) {
                // Watched from creation on, so that no drawing after the map is missed.
                created.insert(ev.xcreatewindow.window);
#ifdef VARNOX_WATCH_DAMAGE
                if (damage)
                    XDamageCreate(dpy, ev.xcreatewindow.window, DamageReportRawRectangles);
#endif
            } else if (ev.type == MapNotify && shown == None && ev.xmap.event == root &&
                       WindowPid(dpy, ev.xmap.window, netWmPid) == pid) {
                shown = ev.xmap.window;
                mapMs = at - launch;
                cpuMs = CpuMs(pid);
            }
#ifdef VARNOX_WATCH_DAMAGE
            else if (damage && ev.type == damageEvent + DamageNotifyOffset && shown != None &&
                     ev.xany.window == shown && paintMs < 0) {
                paintMs = at - launch;
            }
#endif
        }
        if (paintMs >= 0)
            break;
        const double now = NowMs();
#ifdef VARNOX_WATCH_DAMAGE
        const bool paintExpected = damage && created.count(shown) > 0;
#else
        const bool paintExpected = false;
#endif
        if (shown != None && (!paintExpected || now > launch + mapMs + PaintWaitMs))
            break;
        if (now > deadline)
            break;
        if (Reaped(pid)) {
            ended = true;
            break;
        }
        pollfd fd{ConnectionNumber(dpy), POLLIN, 0};
        poll(&fd, 1, 20);
    }

    const long hwm = ended ? -1 : VmHwmKb(pid);
    if (!ended)
        EndProgram(pid);
    childPid = 0;
    XCloseDisplay(dpy);

    if (shown == None) {
        std::fprintf(stderr, "varnox_window_watch: %s\n",
                     ended ? "the program ended before its window appeared"
                           : "no window within the timeout");
        return 1;
    }
    std::printf("map_ms=%.2f paint_ms=%.2f vmhwm_kb=%ld cpu_ms=%.2f\n", mapMs, paintMs, hwm, cpuMs);
    return 0;
}
