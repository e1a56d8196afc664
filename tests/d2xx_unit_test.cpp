// The adapter module: the send sequence, its error reports and their exact texts.
#include <gtest/gtest.h>

#include <memory>

#include "tests/support/CoreRig.h"

namespace varnox {
namespace {

using test::CoreRig;

// Pins the texts character by character, uneven ones included: 8 and 9 have no dash after the
// function name, and 17 has a space before its dots. Status 0 and values above 17 give an empty
// text.
TEST(AdapterErrorText, EveryStatusText)
{
    struct Case { FT_STATUS status; const char* text; };
    const Case cases[] = {
        {0, ""},
        {1, "FT_Write - Invalid handle..."},
        {2, "FT_Write - Device not found..."},
        {3, "FT_Write - Device not opened..."},
        {4, "FT_Write - General IO error..."},
        {5, "FT_Write - Insufficient resources..."},
        {6, "FT_Write - Invalid parameter..."},
        {7, "FT_Write - Invalid baud rate..."},
        {8, "FT_Write Device not opened for erase..."},
        {9, "FT_Write Device not opened for write..."},
        {10, "FT_Write - Failed to write..."},
        {11, "FT_Write - EEPROM read failed..."},
        {12, "FT_Write - EEPROM write failed..."},
        {13, "FT_Write - EEPROM erase failed..."},
        {14, "FT_Write - EEPROM not present..."},
        {15, "FT_Write - EEPROM not programmed..."},
        {16, "FT_Write - Invalid arguments..."},
        {17, "FT_Write - Other error ..."},
        {18, ""},
        {0xFFFFFFFFu, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        EXPECT_EQ(AdapterErrorText("FT_Write", c.status), c.text);
    }
}

TEST(ReportAdapterError, StatusZeroShowsNothingAndUnknownStatusShowsAnEmptyBox)
{
    auto rig = std::make_unique<CoreRig>();
    rig->adapter.ReportAdapterError("FT_Open", 0);
    EXPECT_TRUE(rig->reporter.reports.empty());
    // An unknown status has an empty text too but still reaches the reporter, so silence must hang
    // on the status being 0 and not on the text being empty.
    rig->adapter.ReportAdapterError("FT_Open", 18);
    EXPECT_EQ(rig->reporter.reports, std::vector<std::string>{""});
}

TEST(SendSamples, OpensConfiguresWritesTheWholeStreamAndCloses)
{
    auto rig = std::make_unique<CoreRig>();
    // Multiplying by 7 and cutting to a byte repeats only after 256 entries (entry 37 gives 259,
    // stored as 3), so shifted or reordered data would show. Filling 500 entries puts other data
    // behind the 494 that are to be sent.
    for (std::uint32_t i = 0; i < 500; ++i)
        rig->stream.SampleBuffer[i] = static_cast<std::uint8_t>(i * 7);
    rig->stream.SampleCount = 494;
    rig->adapter.SendSamples();

    EXPECT_EQ(rig->timeline.entries,
              (std::vector<std::string>{"open", "bitmode FF 1", "baud 38400", "write 494", "close"}));
    const auto& calls = rig->driver.calls;
    // Must stop the test on a wrong count, because the lines below index into the calls.
    ASSERT_EQ(calls.size(), 5u);
    EXPECT_EQ(calls[0].arg1, 0u) << "device index 0";
    const FT_HANDLE handle = calls[0].handle;
    EXPECT_NE(handle, 0u);
    // Starts at 1 because call 0 is the open that issued the handle; every later step must use
    // that same one.
    for (std::size_t i = 1; i < calls.size(); ++i)
        EXPECT_EQ(calls[i].handle, handle) << calls[i].function;
    EXPECT_EQ(calls[3].data, std::vector<std::uint8_t>(rig->stream.SampleBuffer.begin(),
                                                       rig->stream.SampleBuffer.begin() + 494));
    EXPECT_EQ(rig->adapter.AdapterBaudRate, 38400u);
    EXPECT_EQ(rig->adapter.LastWriteStatus, FT_OK);
    EXPECT_EQ(rig->stream.SampleCount, 494u) << "the caller resets the count, not the send";
    EXPECT_TRUE(rig->reporter.reports.empty());
}

TEST(SendSamples, EveryStepRunsAfterAFailureAndReportsItsOwnName)
{
    auto rig = std::make_unique<CoreRig>();
    for (const char* fn : {"FT_Open", "FT_SetBitMode", "FT_SetBaudRate", "FT_Write", "FT_Close"})
        rig->driver.QueueStatus(fn, FT_INVALID_HANDLE);
    rig->driver.QueueStatus("FT_Open", FT_DEVICE_NOT_FOUND);  // second send
    rig->adapter.SendSamples();

    // Driver and reporter write to one shared timeline, which shows that each error is reported
    // before the next step starts. The write has length 0 because the stream was left empty.
    EXPECT_EQ(rig->timeline.entries,
              (std::vector<std::string>{
                  "open", "error FT_Open - Invalid handle...",
                  "bitmode FF 1", "error FT_SetBitMode  - Invalid handle...",
                  "baud 38400", "error FT_SetBaudRate - Invalid handle...",
                  "write 0", "error FT_Write - Invalid handle...",
                  "close", "error FT_Close - Invalid handle...",
              }));
    EXPECT_EQ(rig->adapter.LastWriteStatus, FT_INVALID_HANDLE);
}

TEST(SendSamples, AChosenSerialNumberOpensByItAndAFailureIsStillReportedAsFT_Open)
{
    auto rig = std::make_unique<CoreRig>();
    rig->adapter.AdapterSerialNumber = "A5XK3RJT";
    // One queued status serves one call, so the first open fails and the second succeeds. The
    // steps after the failed open report nothing, since no failure was queued for them.
    rig->driver.QueueStatus("FT_OpenEx", FT_DEVICE_NOT_FOUND);
    rig->adapter.SendSamples();
    rig->adapter.SendSamples();

    EXPECT_EQ(rig->timeline.entries,
              (std::vector<std::string>{
                  "open A5XK3RJT", "error FT_Open - Device not found...", "bitmode FF 1",
                  "baud 38400", "write 0", "close",
                  "open A5XK3RJT", "bitmode FF 1", "baud 38400", "write 0", "close"}));
    // A send makes five calls, so index 5 is the second send's open and index 6 its bit mode call.
    // The recorded name proves that the open went by serial number, although the error text says
    // FT_Open.
    EXPECT_EQ(rig->driver.calls[5].function, "FT_OpenEx");
    EXPECT_EQ(rig->driver.calls[5].serialNumber, "A5XK3RJT");
    EXPECT_EQ(rig->driver.calls[6].handle, rig->driver.calls[5].handle);
}

TEST(SendSamples, HandleKeepsItsLastValueAfterCloseAndAFailedOpen)
{
    auto rig = std::make_unique<CoreRig>();
    rig->adapter.SendSamples();
    // Read after the close, so a nonzero value shows that closing does not reset the handle.
    const FT_HANDLE first = rig->adapter.AdapterHandle;
    EXPECT_NE(first, 0u);
    rig->driver.QueueStatus("FT_Open", FT_DEVICE_NOT_FOUND);
    rig->adapter.SendSamples();
    // A failed open does not write to the handle, so the value from the first send is still there
    // and the later steps are given it.
    EXPECT_EQ(rig->adapter.AdapterHandle, first);
    EXPECT_EQ(rig->driver.calls[6].handle, first) << "bit mode gets the stale handle";
    EXPECT_EQ(rig->reporter.reports, std::vector<std::string>{"FT_Open - Device not found..."});
}

TEST(WriteSamples, ReturnsTheCountTheDriverTook)
{
    auto rig = std::make_unique<CoreRig>();
    // The length comes from the argument and not from the stream's own count, which this test
    // leaves unset.
    EXPECT_EQ(rig->adapter.WriteSamples(89), 89u);
    rig->driver.QueueStatus("FT_Write", FT_IO_ERROR);
    // On failure the count is 0, while the status is both kept in LastWriteStatus and reported.
    EXPECT_EQ(rig->adapter.WriteSamples(89), 0u);
    EXPECT_EQ(rig->adapter.LastWriteStatus, FT_IO_ERROR);
    EXPECT_EQ(rig->reporter.reports, std::vector<std::string>{"FT_Write - General IO error..."});
}

TEST(SendSamples, AWriteThatTakesLessThanTheStreamIsAFailedStream)
{
    // A write can report success and take part of the stream (a time-out): the receiver got
    // a torn transaction, which must not count as reached.
    auto rig = std::make_unique<CoreRig>();
    rig->stream.SampleCount = 317;
    // The driver takes 200 of the 317 bytes and still returns success, so the missing 117 show
    // only in the count.
    rig->driver.writeTakes = 200;
    rig->adapter.SendSamples();
    EXPECT_FALSE(rig->adapter.LastStreamReached);
    // Only the short write counts as failed; the open, the settings and the close around it
    // succeeded.
    EXPECT_EQ(rig->adapter.FailedCalls, 1u);
    // The driver gave no error, so the module itself turns the short count into this status and
    // reports it like any other.
    EXPECT_EQ(rig->adapter.LastWriteStatus, FT_IO_ERROR);
    EXPECT_EQ(rig->reporter.reports, std::vector<std::string>{"FT_Write - General IO error..."});
    EXPECT_EQ(rig->timeline.entries.back(), "close") << "the sequence still runs to its end";

    // Without a limit the driver takes the whole stream again. The reports are cleared so that the
    // check below speaks for the second send alone.
    rig->driver.writeTakes.reset();
    rig->reporter.reports.clear();
    rig->adapter.SendSamples();
    EXPECT_TRUE(rig->adapter.LastStreamReached);
    EXPECT_TRUE(rig->reporter.reports.empty());
    // Both sends are counted, the torn one too: StreamsSent tells how many were tried, and
    // LastStreamReached whether the latest one arrived whole.
    EXPECT_EQ(rig->adapter.StreamsSent, 2u);
}

}  // namespace
}  // namespace varnox
