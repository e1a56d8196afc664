#include "stations/MemoryFile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "stations/AtomicFile.h"
#include "stations/ScheduleFile.h"

namespace varnox {

namespace {

// Where a write must go: the file at the end of any links, so that a memory file kept in a
// synchronised folder or a dotfiles repository stays a link to it.
std::string WriteTarget(const std::string& path)
{
    char resolved[PATH_MAX];
    if (::realpath(path.c_str(), resolved) != nullptr)
        return resolved;
    // Not there yet: a new file at the path itself (a link to nothing never gets here, its
    // reading has failed already).
    return path;
}

std::string LockPath(const std::string& target)
{
    const auto slash = target.rfind('/');
    const std::string directory = slash == std::string::npos ? "." : target.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
    return (slash == std::string::npos ? std::string() : directory) + "." + name + ".lock";
}

// Held while it lives; released by close, also when the program dies holding it.
class FileLock {
public:
    explicit FileLock(const std::string& path)
    {
        fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
        if (fd_ < 0) {
            error_ = "Cannot lock " + path + ": " + std::strerror(errno);
            return;
        }
        while (::flock(fd_, LOCK_EX) != 0) {
            if (errno == EINTR)
                continue;
            error_ = "Cannot lock " + path + ": " + std::strerror(errno);
            return;
        }
    }
    ~FileLock()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    const std::string& Error() const { return error_; }

private:
    int fd_ = -1;
    std::string error_;
};

}  // namespace

MemoryLoad ReadMemoryFile(const std::string& path)
{
    MemoryLoad load;
    FileRead read = ReadUserFile(path);
    if (read.result == FileRead::Result::Refused) {
        load.error = std::move(read.error);
        return load;
    }
    load.read = true;
    load.book = MemoryBook::FromBytes(read.bytes);
    return load;
}

MemoryLoad ChangeMemoryFile(const std::string& path, const MemoryChange& change)
{
    const std::string target = WriteTarget(path);
    const FileLock lock(LockPath(target));
    if (!lock.Error().empty()) {
        MemoryLoad failed = ReadMemoryFile(path);
        failed.error = lock.Error();
        return failed;
    }
    MemoryLoad load = ReadMemoryFile(target == path ? path : target);
    if (!load.read)
        return load;
    // A link to nothing reads as refused above; a link whose target went since it was
    // resolved reads as missing: write nothing through a link that leads nowhere.
    if (target != path && ::access(target.c_str(), F_OK) != 0) {
        load.error = "Cannot write " + path + ": the file it links to has gone";
        return load;
    }
    load.error = change(load.book);
    if (!load.error.empty())
        return load;
    RemoveLeftoverTemporaries(target);
    load.error = WriteFileAtomically(target, load.book.Bytes());
    return load;
}

}  // namespace varnox
