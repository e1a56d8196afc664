#include "window/ExitSignals.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <QSocketNotifier>

#include <cerrno>
#include <csignal>

namespace varnox {

namespace {

// The one thing a signal handler may touch. The handlers and the pipe are installed once,
// by CatchEarly or the first ExitSignals; only one ExitSignals at a time reads the pipe,
// and another one made while it lives stays idle.
volatile std::sig_atomic_t wakeWrite = -1;
int wakeRead = -1;
bool taken = false;
constexpr int Handled[] = {SIGTERM, SIGINT, SIGHUP};

extern "C" void OnExitSignal(int)
{
    const int saved = errno;
    const char byte = 1;
    [[maybe_unused]] const ssize_t ignored = ::write(wakeWrite, &byte, 1);
    errno = saved;
}

bool InstallHandlers()
{
    if (wakeWrite >= 0)
        return true;
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0)
        return false;  // without a pipe the signals keep their default: the program ends at once
    wakeRead = fds[0];
    wakeWrite = fds[1];
    struct sigaction action {};
    action.sa_handler = OnExitSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;  // a pause or a USB transfer goes on where it was
    for (int sig : Handled)
        ::sigaction(sig, &action, nullptr);
    return true;
}

}  // namespace

void ExitSignals::CatchEarly() { InstallHandlers(); }

ExitSignals::ExitSignals(QObject* parent) : QObject(parent)
{
    if (taken || !InstallHandlers())
        return;
    taken = true;
    notifier_ = new QSocketNotifier(wakeRead, QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &ExitSignals::Drain);
}

ExitSignals::~ExitSignals()
{
    if (notifier_ == nullptr)
        return;
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    for (int sig : Handled)
        ::sigaction(sig, &action, nullptr);
    ::close(wakeRead);
    ::close(wakeWrite);
    wakeRead = -1;
    wakeWrite = -1;
    taken = false;
}

bool ExitSignals::Pending() const
{
    if (notifier_ == nullptr)
        return false;
    pollfd ready{wakeRead, POLLIN, 0};
    return ::poll(&ready, 1, 0) > 0;
}

void ExitSignals::Drain()
{
    char bytes[64];
    while (::read(wakeRead, bytes, sizeof bytes) > 0) {
    }
    emit requested();
}

}  // namespace varnox
