// A missing user file is "missing", not an error, even when making the message changes
// errno. Linked with --wrap=strerror, so every message made clobbers errno, as an
// allocation inside it may.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "stations/ScheduleFile.h"

extern "C" {
char* __real_strerror(int error);

char* __wrap_strerror(int error)
{
    char* text = __real_strerror(error);
    errno = ENOMEM;
    return text;
}
}

namespace varnox {
namespace {

TEST(UserFile, AMissingFileIsMissingWhateverTheMessageDoesToErrno)
{
    const FileRead read = ReadUserFile(::testing::TempDir() + "no-such-memories.csv");
    EXPECT_EQ(read.result, FileRead::Result::Missing);
    EXPECT_NE(read.error.find("No such file or directory"), std::string::npos) << read.error;
}

}  // namespace
}  // namespace varnox
