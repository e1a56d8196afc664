// The lock around a read-change-write of a file the user owns, and where such a write lands.
#pragma once

#include <string>

namespace varnox {

// Where a write must go: the file at the end of any links, so that a file kept in a
// synchronised folder or a dotfiles repository stays a link to it; the path itself for a
// file not there yet.
std::string WriteTarget(const std::string& path);

// ".NAME.lock" beside the file.
std::string LockPath(const std::string& target);

// An advisory lock (flock) on a lock file, held while it lives; released by close, also
// when the program dies holding it. Two programs changing one file take turns.
class FileLock {
public:
    explicit FileLock(const std::string& lockPath);
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    // Why it is not held; empty when it is.
    const std::string& Error() const { return error_; }

private:
    int fd_ = -1;
    std::string error_;
};

}  // namespace varnox
