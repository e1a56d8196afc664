/*
 * Finds the file a write must land on, names a lock file beside it and holds an exclusive flock on
 * that lock file until the FileLock goes.
 */
#include "stations/FileLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace varnox {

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
    // "/data/book.csv" gives "/data/.book.csv.lock", a bare "book.csv" gives ".book.csv.lock".
    return (slash == std::string::npos ? std::string() : directory) + "." + name + ".lock";
}

FileLock::FileLock(const std::string& lockPath)
{
    // O_NOFOLLOW refuses a symbolic link under the lock's name; O_CLOEXEC keeps the descriptor,
    // and the lock with it, out of programs started by exec.
    fd_ = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd_ < 0) {
        error_ = "Cannot lock " + lockPath + ": " + std::strerror(errno);
        return;
    }
    while (::flock(fd_, LOCK_EX) != 0) {
        // A signal can end the wait early: ask again.
        if (errno == EINTR)
            continue;
        error_ = "Cannot lock " + lockPath + ": " + std::strerror(errno);
        return;
    }
}

FileLock::~FileLock()
{
    if (fd_ >= 0)
        ::close(fd_);
}

}  // namespace varnox
