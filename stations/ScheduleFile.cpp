#include "stations/ScheduleFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "stations/TextEncoding.h"

namespace varnox {

namespace {

std::string SystemErrorText(const char* what, const std::string& path, int error)
{
    return std::string(what) + " " + path + ": " + std::strerror(error);
}

FileRead Refused(std::string error)
{
    FileRead read;
    read.error = std::move(error);
    return read;
}

std::string LinkTarget(const std::string& path)
{
    std::string target(4096, '\0');
    const ssize_t size = ::readlink(path.c_str(), target.data(), target.size());
    target.resize(size < 0 ? 0 : static_cast<std::size_t>(size));
    return target;
}

}  // namespace

FileRead ReadUserFile(const std::string& path)
{
    // Without O_NONBLOCK a named pipe with no writer would hold the window for good, and a
    // terminal would wait for its carrier; O_NOCTTY keeps a terminal from becoming ours.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        // Taken at once: making the message may change errno.
        const int error = errno;
        // A link to nothing is no missing file: its target is somewhere not mounted, say.
        struct stat link {};
        if (error == ENOENT && ::lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode))
            return Refused("Cannot read " + path + ": it links to " + LinkTarget(path) + ", which does not exist");
        FileRead read = Refused(SystemErrorText("Cannot open", path, error));
        if (error == ENOENT)
            read.result = FileRead::Result::Missing;
        return read;
    }
    struct stat info {};
    if (fstat(fd, &info) != 0) {
        const int error = errno;
        ::close(fd);
        return Refused(SystemErrorText("Cannot read", path, error));
    }
    // Pipes, devices, sockets and directories may never end or are no text at all.
    if (!S_ISREG(info.st_mode)) {
        ::close(fd);
        return Refused("Cannot read " + path + ": not a regular file");
    }
    const std::string tooLarge = "Cannot read " + path + ": larger than 32 MB";
    if (static_cast<unsigned long long>(info.st_size) > MaxScheduleBytes) {
        ::close(fd);
        return Refused(tooLarge);
    }
    FileRead read;
    read.bytes.resize(static_cast<std::size_t>(info.st_size));
    std::size_t have = 0;
    for (;;) {
        // One byte of room past the limit tells a file that grew since fstat.
        if (have == read.bytes.size())
            read.bytes.resize(std::min(MaxScheduleBytes + 1, have + 65536));
        const ssize_t got = ::read(fd, read.bytes.data() + have, read.bytes.size() - have);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            const int error = errno;
            ::close(fd);
            return Refused(SystemErrorText("Cannot read", path, error));
        }
        if (got == 0)
            break;
        have += static_cast<std::size_t>(got);
        if (have > MaxScheduleBytes) {
            ::close(fd);
            return Refused(tooLarge);
        }
    }
    ::close(fd);
    read.bytes.resize(have);
    read.result = FileRead::Result::Read;
    return read;
}

ScheduleLoad LoadScheduleFile(const std::string& path)
{
    ScheduleLoad load;
    FileRead read = ReadUserFile(path);
    if (read.result != FileRead::Result::Read) {
        load.error = std::move(read.error);
        return load;
    }
    load.schedule = ParseSchedule(DecodeScheduleText(read.bytes));
    return load;
}

}  // namespace varnox
