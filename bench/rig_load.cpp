// Load on a rig-control server over loopback, the same for VarnoxSDR's --rigctl and for
// hamlib's rigctld (scripts/measure-rig-server.sh runs both):
//
//   varnox_rig_load probe PORT SECONDS FLOODERS [PID]
//       FLOODERS clients send 64 KiB blocks of "f\n" as fast as they can and read their
//       answers; meanwhile one more client asks "f" every 10 ms and times each answer.
//       With a PID, that process is sent SIGTERM at the end, while the flood goes on, and
//       the time until it has gone is reported.
//   varnox_rig_load pair PORT COUNT
//       one client sends "f\nm\n" in one write COUNT times and times the three answer lines.
//   varnox_rig_load churn PORT SECONDS CLIENTS PID
//       CLIENTS threads connect, send and leave every way a client can, for SECONDS; the
//       resident memory of PID before, at its highest during, and after.
//
// Every wait is bounded, and every client stops by itself: at most SECONDS plus a few
// seconds to collect what is still coming. Only 127.0.0.1 is ever connected to.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

int port = 0;

int Connect()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0)
        return fd;
    if (fd >= 0)
        ::close(fd);
    return -1;
}

void SendAll(int fd, const std::string& bytes, Clock::time_point deadline)
{
    std::size_t at = 0;
    while (at < bytes.size() && Clock::now() < deadline) {
        pollfd ready{fd, POLLOUT, 0};
        if (::poll(&ready, 1, 100) <= 0)
            continue;
        const ssize_t n = ::send(fd, bytes.data() + at, bytes.size() - at, MSG_DONTWAIT | MSG_NOSIGNAL);
        if (n <= 0 && errno != EAGAIN && errno != EWOULDBLOCK)
            return;
        if (n > 0)
            at += static_cast<std::size_t>(n);
    }
}

// Reads until `lines` newlines, the end of the connection or the deadline; the lines seen.
std::size_t ReadLines(int fd, std::size_t lines, Clock::time_point deadline)
{
    std::size_t seen = 0;
    char buffer[65536];
    while (seen < lines) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        pollfd ready{fd, POLLIN, 0};
        if (left.count() <= 0 || ::poll(&ready, 1, static_cast<int>(left.count())) <= 0)
            break;
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n <= 0)
            break;
        seen += static_cast<std::size_t>(std::count(buffer, buffer + n, '\n'));
    }
    return seen;
}

void Reset(int fd)
{
    const linger now{1, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &now, sizeof now);
    ::close(fd);
}

long ResidentKb(int pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stol(line.substr(6));
    return -1;
}

double Percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const auto at = static_cast<std::size_t>(p * static_cast<double>(values.size() - 1) + 0.5);
    return values[std::min(at, values.size() - 1)];
}

// One client sending 64 KiB blocks of "f\n" and reading every answer, until told to stop;
// then it closes its sending side and reads what is still coming, for at most 5 s.
void Flood(const std::atomic<bool>& stop, std::atomic<long long>& answers)
{
    const int fd = Connect();
    if (fd < 0)
        return;
    std::string block;
    while (block.size() + 2 <= 64 * 1024)
        block += "f\n";
    std::size_t at = 0;
    bool shut = false;
    Clock::time_point drainUntil{};
    char buffer[65536];
    while (true) {
        if (!shut && stop) {
            ::shutdown(fd, SHUT_WR);
            shut = true;
            drainUntil = Clock::now() + 5s;
        }
        if (shut && Clock::now() > drainUntil)
            break;
        pollfd ready{fd, static_cast<short>(POLLIN | (shut ? 0 : POLLOUT)), 0};
        if (::poll(&ready, 1, 200) < 0)
            break;
        if ((ready.revents & POLLIN) != 0) {
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
            if (n <= 0)
                break;
            answers += std::count(buffer, buffer + n, '\n');
        }
        if (!shut && (ready.revents & POLLOUT) != 0) {
            const ssize_t n = ::send(fd, block.data() + at, block.size() - at, MSG_DONTWAIT | MSG_NOSIGNAL);
            if (n > 0)
                at = (at + static_cast<std::size_t>(n)) % block.size();
        }
        if ((ready.revents & (POLLERR | POLLHUP)) != 0 && (ready.revents & POLLIN) == 0)
            break;
    }
    ::close(fd);
}

bool Alive(int pid) { return ::kill(pid, 0) == 0 || errno != ESRCH; }

int Probe(int seconds, int flooders, int pid)
{
    std::atomic<bool> stop{false};
    std::atomic<long long> answers{0};
    std::vector<std::thread> floods;
    for (int i = 0; i < flooders; ++i)
        floods.emplace_back([&] { Flood(stop, answers); });
    std::this_thread::sleep_for(500ms);  // the flood under way

    std::vector<double> ms;
    int timeouts = 0;
    const int fd = Connect();
    if (fd < 0) {
        std::fprintf(stderr, "cannot connect to port %d\n", port);
        stop = true;
        for (auto& t : floods)
            t.join();
        return 1;
    }
    const int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    const long long before = answers;
    const auto start = Clock::now();
    const auto end = start + std::chrono::seconds(seconds);
    while (Clock::now() < end) {
        const auto asked = Clock::now();
        SendAll(fd, "f\n", asked + 5s);
        if (ReadLines(fd, 1, asked + 5s) == 1)
            ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - asked).count());
        else
            ++timeouts;
        std::this_thread::sleep_for(10ms);
    }
    const double floodSeconds = std::chrono::duration<double>(Clock::now() - start).count();
    const long long served = answers - before;
    ::close(fd);

    double exitMs = -1;
    if (pid > 0) {
        const auto signalled = Clock::now();
        ::kill(pid, SIGTERM);
        while (Alive(pid) && Clock::now() - signalled < 30s)
            std::this_thread::sleep_for(1ms);
        if (!Alive(pid))
            exitMs = std::chrono::duration<double, std::milli>(Clock::now() - signalled).count();
    }
    stop = true;
    for (auto& t : floods)
        t.join();
    std::printf("probes=%zu timeouts=%d p50_ms=%.2f p99_ms=%.2f max_ms=%.2f flood_answers_per_s=%.0f",
                ms.size(), timeouts, Percentile(ms, 0.5), Percentile(ms, 0.99),
                ms.empty() ? 0.0 : *std::max_element(ms.begin(), ms.end()),
                static_cast<double>(served) / floodSeconds);
    if (pid > 0)
        std::printf(" sigterm_to_exit_ms=%.0f", exitMs);
    std::printf("\n");
    return 0;
}

int Pair(int count)
{
    const int fd = Connect();
    if (fd < 0) {
        std::fprintf(stderr, "cannot connect to port %d\n", port);
        return 1;
    }
    std::vector<double> ms;
    for (int i = 0; i < count; ++i) {
        const auto asked = Clock::now();
        SendAll(fd, "f\nm\n", asked + 5s);
        if (ReadLines(fd, 3, asked + 5s) != 3)
            break;
        ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - asked).count());
    }
    ::close(fd);
    std::printf("pairs=%zu p50_ms=%.2f p99_ms=%.2f\n", ms.size(), Percentile(ms, 0.5), Percentile(ms, 0.99));
    return 0;
}

// One client's visit, one of the ways a client comes and goes.
void Visit(int way, std::mt19937& random)
{
    const int fd = Connect();
    if (fd < 0)
        return;
    const auto limit = Clock::now() + 2s;
    switch (way) {
    case 0:  // reads, then a normal close
        SendAll(fd, "f\n\\dump_state\n+f +m +v\nfmv\n", limit);
        ReadLines(fd, 4, limit);
        ::close(fd);
        break;
    case 1: {  // a set and a read
        const std::string hz = std::to_string(7000000 + 1000 * static_cast<int>(random() % 100));
        SendAll(fd, "F " + hz + "\nf\n", limit);
        ReadLines(fd, 2, limit);
        ::close(fd);
        break;
    }
    case 2: {  // sets and noise, then a reset without reading
        std::string bytes;
        for (int i = 0; i < 16; ++i)
            bytes += "F 7050000 " + std::string(900, 'x') + "\n";
        bytes += std::string(4096, '\x01');
        SendAll(fd, bytes, limit);
        Reset(fd);
        break;
    }
    case 3:  // a one-shot script: send, close the sending side, read to the end
        SendAll(fd, "f\nF 7100000\nm\n", limit);
        ::shutdown(fd, SHUT_WR);
        ReadLines(fd, 1000, limit);
        ::close(fd);
        break;
    case 4: {  // asks for much and never reads
        std::string bytes;
        for (int i = 0; i < 300; ++i)
            bytes += "\\dump_state\n";
        SendAll(fd, bytes, limit);
        std::this_thread::sleep_for(50ms);
        ::close(fd);
        break;
    }
    case 5:  // a line far too long, bytes that are no text
        SendAll(fd, std::string(5000, 'F') + "\n" + std::string("f\0\xff\n", 4) + "f\n", limit);
        ReadLines(fd, 3, limit);
        ::close(fd);
        break;
    case 6:  // quits
        SendAll(fd, "f\nq\n", limit);
        ReadLines(fd, 1000, limit);
        ::close(fd);
        break;
    default: {  // a short flood, read while it goes, then gone
        std::string block;
        while (block.size() < 256 * 1024)
            block += "f\n";
        std::thread reader([fd, limit] { ReadLines(fd, 1 << 30, limit); });
        SendAll(fd, block, limit);
        reader.join();
        ::close(fd);
        break;
    }
    }
}

int Churn(int seconds, int clients, int pid)
{
    // One reader first, so that "before" includes what the first client costs once.
    {
        const int fd = Connect();
        if (fd < 0) {
            std::fprintf(stderr, "cannot connect to port %d\n", port);
            return 1;
        }
        SendAll(fd, "f\n", Clock::now() + 2s);
        ReadLines(fd, 1, Clock::now() + 2s);
        ::close(fd);
    }
    std::this_thread::sleep_for(2s);
    const long before = ResidentKb(pid);
    std::atomic<bool> stop{false};
    std::atomic<long> visits{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < clients; ++i)
        threads.emplace_back([&, i] {
            std::mt19937 random(static_cast<unsigned>(i) * 7919u + 1u);
            while (!stop) {
                Visit(static_cast<int>(random() % 8), random);
                ++visits;
            }
        });
    long peak = before;
    const auto end = Clock::now() + std::chrono::seconds(seconds);
    while (Clock::now() < end) {
        std::this_thread::sleep_for(250ms);
        peak = std::max(peak, ResidentKb(pid));
    }
    stop = true;
    for (auto& t : threads)
        t.join();
    const long atEnd = ResidentKb(pid);
    std::this_thread::sleep_for(3s);
    const long after = ResidentKb(pid);
    std::printf("visits=%ld rss_before_kb=%ld rss_peak_kb=%ld rss_at_end_kb=%ld rss_after_3s_kb=%ld\n",
                visits.load(), before, peak, atEnd, after);
    return 0;
}

int Usage()
{
    std::fprintf(stderr,
                 "usage: varnox_rig_load probe PORT SECONDS FLOODERS [PID]\n"
                 "       varnox_rig_load pair PORT COUNT\n"
                 "       varnox_rig_load churn PORT SECONDS CLIENTS PID\n");
    return 2;
}

}  // namespace

int main(int argc, char* argv[])
{
    if (argc < 4)
        return Usage();
    const std::string mode = argv[1];
    port = std::atoi(argv[2]);
    const int n = std::atoi(argv[3]);
    if (port <= 0 || port > 65535 || n <= 0)
        return Usage();
    if (mode == "probe" && (argc == 5 || argc == 6))
        return Probe(std::min(n, 600), std::clamp(std::atoi(argv[4]), 0, 32), argc == 6 ? std::atoi(argv[5]) : 0);
    if (mode == "pair" && argc == 4)
        return Pair(std::min(n, 100000));
    if (mode == "churn" && argc == 6)
        return Churn(std::min(n, 600), std::clamp(std::atoi(argv[4]), 1, 64), std::atoi(argv[5]));
    return Usage();
}
