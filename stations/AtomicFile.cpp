/*
 * Replaces a file by writing a hidden neighbour and renaming it over the target, so readers see
 * the old content or the new, never a mixture. The cleanup function finds neighbours left by a
 * killed write through the same directory, prefix and suffix shape, so the naming in both
 * functions must change together.
 */
#include "stations/AtomicFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace varnox {

namespace {

std::string ErrorText(const std::string& path, int error)
{
    // Names the target, not the temporary file, which the user does not know.
    return "Cannot write " + path + ": " + std::strerror(error);
}

std::string DirectoryOf(const std::string& path)
{
    // "book" gives ".", "/book" gives "/" and "/x/book" gives "/x".
    const auto slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string NameOf(const std::string& path)
{
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// mkstemp's six characters.
bool IsTemporarySuffix(std::string_view suffix)
{
    if (suffix.size() != 6)
        return false;
    for (const char c : suffix)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')))
            return false;
    return true;
}

}  // namespace

void RemoveLeftoverTemporaries(const std::string& path)
{
    const std::string directory = DirectoryOf(path);
    const std::string prefix = "." + NameOf(path) + ".";
    DIR* dir = ::opendir(directory.c_str());
    if (dir == nullptr)
        return;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name = entry->d_name;
        // The suffix is cut off only once the prefix has matched; on a shorter name substr would
        // throw.
        if (name.substr(0, prefix.size()) != prefix || !IsTemporarySuffix(name.substr(prefix.size())))
            continue;
        const std::string leftover = directory + "/" + std::string(name);
        struct stat info {};
        // lstat does not follow links, so a link or directory with a fitting name stays.
        if (::lstat(leftover.c_str(), &info) == 0 && S_ISREG(info.st_mode))
            ::unlink(leftover.c_str());
    }
    ::closedir(dir);
}

std::string WriteFileAtomically(const std::string& path, std::string_view content)
{
    // Same directory, so the rename stays on one file system and is atomic.
    const std::string directory = DirectoryOf(path);
    const std::string name = NameOf(path);
    std::string pattern = directory + "/." + name + ".XXXXXX";
    // mkostemp writes the chosen name into its argument, so it needs a writable copy with a
    // closing zero.
    std::vector<char> temporary(pattern.begin(), pattern.end());
    temporary.push_back('\0');
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0)
        return ErrorText(path, errno);

    // Takes the error as a value, since close and unlink may change errno.
    const auto fail = [&](int error) {
        ::close(fd);
        ::unlink(temporary.data());
        return ErrorText(path, error);
    };
    std::size_t written = 0;
    while (written < content.size()) {
        const ssize_t n = ::write(fd, content.data() + written, content.size() - written);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return fail(errno);
        // A write may take only part of the data; the loop goes on from there.
        written += static_cast<std::size_t>(n);
    }
    // mkstemp makes the file 0600; a memory file is the user's like any other document,
    // and one the user gave other permissions keeps them.
    struct stat old {};
    const mode_t mode = ::stat(path.c_str(), &old) == 0 ? (old.st_mode & 07777) : 0644;
    // Content and permissions must be on the disk before the rename, or a crash could leave the
    // new name on an incomplete file.
    if (::fchmod(fd, mode) != 0 || ::fsync(fd) != 0)
        return fail(errno);
    // Not through fail, which would close the descriptor a second time.
    if (::close(fd) != 0) {
        const int error = errno;
        ::unlink(temporary.data());
        return ErrorText(path, error);
    }
    if (::rename(temporary.data(), path.c_str()) != 0) {
        const int error = errno;
        ::unlink(temporary.data());
        return ErrorText(path, error);
    }
    // The rename itself is on the disk only once the directory is.
    const int dirFd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // No error is returned from here on: the new content is already in place.
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
    return {};
}

}  // namespace varnox
