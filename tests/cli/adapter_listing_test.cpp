// --list-adapters: one line per adapter in device-index order, and what it says otherwise.
#include <gtest/gtest.h>

#include <sstream>

#include "tests/support/Recorders.h"
#include "cli/AdapterListing.h"

namespace varnox {
namespace {

// Runs PrintAdapterList on a recording driver and gathers its exit status and both output streams
// in one value for the tests to compare. The status starts at -1, which is neither of the expected
// results 0 and 1.
struct Listed {
    int status = -1;
    std::string out;
    std::string err;
};

// Uses new streams for each call, so a second listing in the same test sees only its own text.
Listed List(test::RecordingDriver& driver)
{
    std::ostringstream out, err;
    Listed listed;
    listed.status = PrintAdapterList(driver, out, err);
    listed.out = out.str();
    listed.err = err.str();
    return listed;
}

TEST(AdapterListing, OneLineEachInDeviceIndexOrderWithTheSerialNumbersLinedUp)
{
    test::RecordingDriver driver;
    // The longest serial number has 8 characters, so FT9XQ2 is padded by two before the two-space
    // gap. An adapter that opens but has no serial number shows "-"; one that cannot be opened
    // shows "?" and the reason in place of its description.
    driver.adapters = {{0, true, "FT9XQ2", "FT232R USB UART", 1, "2"},
                       {1, true, "A5XK3RJT", "USB <-> Serial Cable", 3, "1.4"},
                       {2, true, "", "Dual RS232", 3, "1.5"},
                       {3, false, "", "", 2, "7"}};
    const Listed listed = List(driver);
    EXPECT_EQ(listed.status, 0);
    EXPECT_EQ(listed.out,
              "0  FT9XQ2    \"FT232R USB UART\"  bus 1 port 2\n"
              "1  A5XK3RJT  \"USB <-> Serial Cable\"  bus 3 port 1.4\n"
              "2  -         \"Dual RS232\"  bus 3 port 1.5\n"
              "3  ?         (cannot be opened to read its serial number: no permission, see the "
              "README)  bus 2 port 7\n");
    EXPECT_EQ(listed.err, "");
    EXPECT_EQ(driver.Functions(), std::vector<std::string>{"ListAdapters"}) << "nothing opened";
}

TEST(AdapterListing, NoneFoundOrAFailedListingExitWith1)
{
    test::RecordingDriver driver;
    Listed listed = List(driver);
    EXPECT_EQ(listed.status, 1);
    EXPECT_EQ(listed.out, "No FTDI adapter found.\n");

    // Both cases exit with 1, but finding none is told on the output stream and a failed listing
    // only on the error stream.
    driver.SetStatus("ListAdapters", FT_IO_ERROR);
    listed = List(driver);
    EXPECT_EQ(listed.status, 1);
    EXPECT_EQ(listed.out, "");
    EXPECT_EQ(listed.err, "VarnoxSDR: cannot list the FTDI adapters - General IO error...\n");
}

}  // namespace
}  // namespace varnox
