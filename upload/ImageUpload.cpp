#include "upload/ImageUpload.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "bus/I2cPrimitives.h"

namespace varnox {

namespace {

constexpr int PageCount = static_cast<int>(ImageSize / ImagePageSize);
// The chip stores a page after the stream's stop; the next page waits until it is done.
constexpr unsigned PageWriteMs = 200;

std::string SystemErrorText(const char* what, const std::string& path, int error)
{
    return std::string(what) + " " + path + ": " + std::strerror(error);
}

}  // namespace

ImageReadOutcome ReadImageFile(const std::string& path, ImageData& image)
{
    ImageReadOutcome outcome;
    // Without O_NONBLOCK a named pipe with no writer would hold the window for good, and a
    // terminal would wait for its carrier; O_NOCTTY keeps a terminal from becoming ours.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return outcome;

    // A directory opens for reading on Linux and only fails at the first read; it is no
    // more an image file than a missing one.
    struct stat info {};
    if (fstat(fd, &info) != 0 || S_ISDIR(info.st_mode)) {
        ::close(fd);
        return outcome;
    }
    // Pipes, devices and sockets may never end, or end somewhere else each time: only a
    // file on a disk is an image.
    if (!S_ISREG(info.st_mode)) {
        ::close(fd);
        outcome.result = ImageReadOutcome::Result::ReadFailed;
        outcome.error = "Cannot read " + path + ": not a regular file";
        return outcome;
    }
    // The file is open: from here on, whatever fails is a read error with its reason.
    std::FILE* file = fdopen(fd, "rb");
    if (file == nullptr) {
        const int error = errno;
        ::close(fd);
        outcome.result = ImageReadOutcome::Result::ReadFailed;
        outcome.error = SystemErrorText("Cannot read", path, error);
        return outcome;
    }

    outcome.result = ImageReadOutcome::Result::Read;
    std::size_t i = 0;
    for (;;) {
        // End of file is looked at before the count, so a byte past the 256th is still
        // read (and dropped) before the loop ends.
        const int c = std::fgetc(file);
        if (c == EOF) {
            if (std::ferror(file)) {
                outcome.result = ImageReadOutcome::Result::ReadFailed;
                outcome.error = SystemErrorText("Cannot read", path, errno);
            }
            break;
        }
        if (i >= ImageSize)
            break;
        image.Bytes[i] = static_cast<std::uint8_t>(c);
        ++i;
    }
    outcome.bytesRead = i;

    if (std::fclose(file) != 0 && outcome.result == ImageReadOutcome::Result::Read) {
        outcome.result = ImageReadOutcome::Result::ReadFailed;
        outcome.error = SystemErrorText("Cannot close", path, errno);
    }
    return outcome;
}

void UploadImage(TuningState& state, BusLink& link, const ImageData& image, std::uint8_t chipAddress,
                 UploadProgress& progress)
{
    SampleStream& s = link.Stream;
    state.ChipAddress = chipAddress;
    const auto address = static_cast<std::uint8_t>(state.ChipAddress & 0xFF);

    for (int page = 0; page < PageCount; ++page) {
        const int first = page * static_cast<int>(ImagePageSize);
        s.SampleCount = 0;
        I2cIdle(s);
        I2cStart(s);
        I2cWriteByte(s, address);
        I2cWriteByte(s, static_cast<std::uint8_t>(first));
        for (std::size_t m = 0; m < ImagePageSize; ++m)
            I2cWriteByte(s, image.Bytes[first + m]);
        I2cStop(s);
        link.Adapter.SendSamples();

        progress.SetPosition(first + static_cast<int>(ImagePageSize) - 1);
        link.Delay.Sleep(PageWriteMs);
        progress.SetPosition(0);
    }
}

}  // namespace varnox
