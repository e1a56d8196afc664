// The libftdi1 backend on a machine with no adapter attached, through the real USB stack.
#include <gtest/gtest.h>

#include <memory>

#include "adapter/D2XXUnit.h"
#include "adapter/libftdi/LibFtdiDriver.h"
#include "tests/support/Recorders.h"

namespace varnox {
namespace {

// Runs the libftdi1 driver with no adapter attached, so the calls meet their failure paths in the
// real USB stack. The first test goes through D2XXUnit with a recording reporter, and the others
// call the driver directly and look at the status it returns. Each test builds its own driver, so
// no handle or state passes between them. The expected results hold only while no adapter is
// plugged in.
TEST(LibFtdiDriverWithoutAdapter, OneSendReportsEachStepInOrder)
{
    LibFtdiDriver driver;
    test::RecordingReporter reporter;
    auto stream = std::make_unique<SampleStream>();
    stream->SampleCount = 317;
    D2XXUnit adapter(driver, reporter, *stream);
    adapter.SendSamples();
    // A failed open does not end the sequence: the four later steps still run and each reports its
    // own error. The two spaces after FT_SetBitMode belong to the expected text.
    EXPECT_EQ(reporter.reports, (std::vector<std::string>{
                                    "FT_Open - Device not found...",
                                    "FT_SetBitMode  - Invalid handle...",
                                    "FT_SetBaudRate - Invalid handle...",
                                    "FT_Write - Invalid handle...",
                                    "FT_Close - Invalid handle...",
                                }));
    EXPECT_EQ(adapter.AdapterHandle, 0u);
}

TEST(LibFtdiDriverWithoutAdapter, ZeroAndNeverIssuedHandlesAreInvalid)
{
    LibFtdiDriver driver;
    const std::uint8_t bytes[4] = {1, 2, 3, 4};
    // Zero is what the adapter holds when no open has succeeded; the other two are nonzero but
    // were not issued by this driver, so being nonzero is not enough.
    for (const FT_HANDLE handle : {FT_HANDLE{0}, FT_HANDLE{1}, FT_HANDLE{0xDEADBEEF}}) {
        SCOPED_TRACE(handle);
        // Starts at 99 so that the check for 0 proves the refused write sets the count itself.
        std::uint32_t written = 99;
        EXPECT_EQ(driver.FT_SetBitMode(handle, 0xFF, 1), FT_INVALID_HANDLE);
        EXPECT_EQ(driver.FT_SetBaudRate(handle, 38400), FT_INVALID_HANDLE);
        EXPECT_EQ(driver.FT_Write(handle, bytes, 4, &written), FT_INVALID_HANDLE);
        EXPECT_EQ(written, 0u);
        EXPECT_EQ(driver.FT_Close(handle), FT_INVALID_HANDLE);
    }
}

TEST(LibFtdiDriverWithoutAdapter, RepeatedOpensKeepFailingCleanly)
{
    LibFtdiDriver driver;
    for (int i = 0; i < 3; ++i) {
        FT_HANDLE handle = 7;
        EXPECT_EQ(driver.FT_Open(0, &handle), FT_DEVICE_NOT_FOUND);
        EXPECT_EQ(driver.FT_OpenEx("A5XK3RJT", &handle), FT_DEVICE_NOT_FOUND);
        EXPECT_EQ(handle, 7u) << "a failed open leaves the caller's handle alone";
    }
    FT_HANDLE handle = 7;
    // An empty serial number is a bad argument, told apart from a serial number that matches no
    // device.
    EXPECT_EQ(driver.FT_OpenEx("", &handle), FT_INVALID_PARAMETER);
}

TEST(LibFtdiDriverWithoutAdapter, ListingFindsNoneAndThatIsNoFailure)
{
    LibFtdiDriver driver;
    // Starts with one entry, so the empty check proves that the listing clears what the caller
    // passed in.
    std::vector<AdapterInfo> adapters(1);
    EXPECT_EQ(driver.ListAdapters(&adapters), FT_OK);
    EXPECT_TRUE(adapters.empty());
}

}  // namespace
}  // namespace varnox
