// An image file that opens but cannot be turned into a stream: a read error, never a skip.
// Linked with --wrap=fdopen, so the test decides when the C library's fdopen fails.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include <unistd.h>

#include "upload/ImageUpload.h"

extern "C" {
std::FILE* __real_fdopen(int fd, const char* mode);

// Fails with ENOMEM while set, as fdopen does when it cannot allocate its buffer.
bool failFdopen = false;

std::FILE* __wrap_fdopen(int fd, const char* mode)
{
    if (failFdopen) {
        errno = ENOMEM;
        return nullptr;
    }
    return __real_fdopen(fd, mode);
}
}

namespace varnox {
namespace {

TEST(ImageFile, OpenedButNotReadableIsAReadErrorWithItsReason)
{
    const std::string path = ::testing::TempDir() + "image-open-fault.bin";
    std::ofstream(path, std::ios::binary) << std::string(256, '\x5A');

    ImageData image;
    failFdopen = true;
    const ImageReadOutcome failed = ReadImageFile(path, image);
    failFdopen = false;
    EXPECT_EQ(failed.result, ImageReadOutcome::Result::ReadFailed);
    EXPECT_EQ(failed.error, "Cannot read " + path + ": " + std::string(std::strerror(ENOMEM)));
    EXPECT_EQ(image.Bytes[0], 0);

    // The same file reads once the stream can be had: the fault was the stream, not the file.
    const ImageReadOutcome read = ReadImageFile(path, image);
    EXPECT_EQ(read.result, ImageReadOutcome::Result::Read);
    EXPECT_EQ(image.Bytes[255], 0x5A);
    ::unlink(path.c_str());
}

}  // namespace
}  // namespace varnox
