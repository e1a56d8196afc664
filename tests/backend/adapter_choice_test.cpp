// Choosing the receiver's adapter among several, by serial number, down to which emulated
// adapter each stream reached; and the listing the choice is made from.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "adapter/D2XXUnit.h"
#include "adapter/libftdi/LibFtdiDriver.h"
#include "tests/support/Recorders.h"

#include "UsbEmulator.h"
#include "UsbLog.h"

namespace varnox {
namespace {

using test::UsbEvent;
using test::UsbEventKind;
namespace UsbEmulator = test::UsbEmulator;
using Lines = std::vector<std::string>;

// The serial number of the adapter behind each claimed session, in order: a stream claims
// the adapter, a look at its serial number only opens and closes it.
Lines ClaimedAdapters(const std::vector<UsbEvent>& events)
{
    // A claim is credited to the last adapter that opened, which holds as long as sessions do not
    // overlap. Failed opens and failed claims are passed over.
    Lines claimed;
    std::string opened;
    for (const UsbEvent& e : events) {
        if (e.kind == UsbEventKind::Open && e.ok())
            opened = e.serial;
        if (e.kind == UsbEventKind::Claim && e.ok())
            claimed.push_back(opened);
    }
    return claimed;
}

// The comparison adds 1 for a match and 0 otherwise.
std::size_t CountOf(const std::vector<UsbEvent>& events, UsbEventKind kind)
{
    std::size_t n = 0;
    for (const UsbEvent& e : events)
        n += e.kind == kind;
    return n;
}

// The record expected for an adapter that could be opened; one that could not has false and empty
// strings instead.
AdapterInfo Emulated(int index, const char* serial, const char* port)
{
    return {index, true, serial, "FT232R USB UART", 1, port};
}

// Puts two emulated adapters behind the real libftdi backend, VXA at device index 0 and VXB at 1,
// with a stream ready to send. Tests pick an adapter through AdapterSerialNumber and read the
// emulator's event log to see where the samples went.
class TwoAdapters : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The emulator's state is shared between tests, hence a Reset at both ends.
        UsbEmulator::Reset();
        ASSERT_TRUE(UsbEmulator::SetSerials({"VXA", "VXB"}));
        // Steps of 5 modulo 256 repeat only after 256 samples, so a shifted or dropped stretch
        // shows up in a comparison. Sample 0 is 1, and sample 51 wraps to 0.
        for (std::size_t i = 0; i < 317; ++i)
            stream->SampleBuffer[i] = static_cast<std::uint8_t>(i * 5 + 1);
        stream->SampleCount = 317;
    }
    void TearDown() override
    {
        // The driver member is still alive here, so a count of 0 means the calls themselves closed
        // the adapters, not its destructor.
        EXPECT_EQ(UsbEmulator::OpenHandleCount(), 0u) << "an adapter was left open";
        UsbEmulator::Reset();
    }

    std::vector<std::uint8_t> Samples() const
    {
        // Only the first SampleCount samples belong to the stream; the rest of the buffer is left
        // out.
        return {stream->SampleBuffer.begin(), stream->SampleBuffer.begin() + stream->SampleCount};
    }

    LibFtdiDriver driver;
    test::RecordingReporter reporter;
    std::unique_ptr<SampleStream> stream = std::make_unique<SampleStream>();
    // Declared last because it is built from the driver, the reporter and the stream, and members
    // are initialised in order of declaration.
    D2XXUnit adapter{driver, reporter, *stream};
};

TEST_F(TwoAdapters, ListingShowsThemInDeviceIndexOrderAndSendsNothing)
{
    std::vector<AdapterInfo> adapters;
    ASSERT_EQ(driver.ListAdapters(&adapters), FT_OK);
    EXPECT_EQ(adapters, (std::vector<AdapterInfo>{Emulated(0, "VXA", "2"), Emulated(1, "VXB", "3")}));

    // Reading the strings may open an adapter, but must not claim it or send it a control or bulk
    // request of the kinds counted here.
    const auto events = UsbEmulator::Events();
    EXPECT_EQ(CountOf(events, UsbEventKind::Claim), 0u);
    EXPECT_EQ(CountOf(events, UsbEventKind::Control), 0u);
    EXPECT_EQ(CountOf(events, UsbEventKind::Bulk), 0u);

    // The vector still holds the two records from above, so this also shows that a listing
    // replaces old contents. Finding no adapter is FT_OK, not an error.
    ASSERT_TRUE(UsbEmulator::SetFault("absent"));
    EXPECT_EQ(driver.ListAdapters(&adapters), FT_OK);
    EXPECT_TRUE(adapters.empty());
}

TEST_F(TwoAdapters, AnAdapterThatCannotBeOpenedIsListedWithoutItsStrings)
{
    ASSERT_TRUE(UsbEmulator::SetFault("open-denied"));
    std::vector<AdapterInfo> adapters;
    ASSERT_EQ(driver.ListAdapters(&adapters), FT_OK);
    ASSERT_EQ(adapters.size(), 2u);
    // Index and port are known without opening the adapter, so it keeps its place in the list.
    EXPECT_EQ(adapters[1], (AdapterInfo{1, false, "", "", 1, "3"}));
}

TEST_F(TwoAdapters, EveryStreamGoesToTheChosenAdapterAndOnlyToIt)
{
    struct Case {
        std::optional<std::string> chosen;
        const char* reached;
    };
    // With no serial number chosen, the adapter at index 0 is used. The same module serves all
    // three cases, so a changed choice has to take effect at the next send.
    for (const Case& c : {Case{std::nullopt, "VXA"}, Case{"VXA", "VXA"}, Case{"VXB", "VXB"}}) {
        SCOPED_TRACE(c.chosen.value_or("(none: device index 0)"));
        // Emptied for each case, so that the counts below cover its own three sends only.
        UsbEmulator::ClearEvents();
        adapter.AdapterSerialNumber = c.chosen;
        for (int send = 0; send < 3; ++send)
            adapter.SendSamples();

        EXPECT_TRUE(reporter.reports.empty());
        const auto events = UsbEmulator::Events();
        // Lines(3, x) is three copies of the expected serial number, one for each send.
        EXPECT_EQ(ClaimedAdapters(events), Lines(3, c.reached));
        // Three streams of 317 samples, 951 bytes in total.
        EXPECT_EQ(test::BulkPayload(events).size(), 3 * Samples().size());
        // There may be more than three sessions, as looking up a serial number opens and closes
        // adapters too. Those carry no payload, and any other session must carry one whole stream.
        for (std::size_t session = 0; session < test::UsbSessions(events).size(); ++session) {
            const auto payload = test::SessionPayload(events, session);
            EXPECT_TRUE(payload.empty() || payload == Samples()) << "session " << session;
        }
    }
}

// The reports of one send whose open fails: the later steps still run and each reports an invalid
// handle.
const Lines NotFoundStream = {"FT_Open - Device not found...", "FT_SetBitMode  - Invalid handle...",
                              "FT_SetBaudRate - Invalid handle...", "FT_Write - Invalid handle...",
                              "FT_Close - Invalid handle..."};

TEST_F(TwoAdapters, AChosenAdapterThatIsMissingIsReportedAsNoAdapterAndNothingGoesElsewhere)
{
    adapter.AdapterSerialNumber = "VXC";
    adapter.SendSamples();
    // The second send shows that a failure does not make the module fall back to another adapter;
    // the five reports simply come twice.
    adapter.SendSamples();

    Lines expected = NotFoundStream;
    expected.insert(expected.end(), NotFoundStream.begin(), NotFoundStream.end());
    EXPECT_EQ(reporter.reports, expected);
    const auto events = UsbEmulator::Events();
    EXPECT_TRUE(ClaimedAdapters(events).empty());
    EXPECT_EQ(CountOf(events, UsbEventKind::Control), 0u);
    EXPECT_EQ(CountOf(events, UsbEventKind::Bulk), 0u);

    // Plugged in behind the others, it takes the next stream.
    ASSERT_TRUE(UsbEmulator::SetSerials({"VXA", "VXB", "VXC"}));
    // Only the reports are cleared here. The two failed sends claimed nothing, so VXC must be the
    // single claim found below.
    reporter.reports.clear();
    adapter.SendSamples();
    EXPECT_TRUE(reporter.reports.empty());
    EXPECT_EQ(ClaimedAdapters(UsbEmulator::Events()), Lines{"VXC"});
}

// Without access to the adapters their serial numbers cannot be read, and the one that
// cannot be read may be the receiver's: reported as a device that could not be opened, as
// the open by index reports it.
TEST_F(TwoAdapters, AChosenAdapterBehindAnAdapterThatCannotBeOpenedIsReportedAsNotOpened)
{
    ASSERT_TRUE(UsbEmulator::SetFault("open-denied"));
    adapter.AdapterSerialNumber = "VXB";
    adapter.SendSamples();
    // Fatal, so that reports[0] is not read from an empty vector.
    ASSERT_FALSE(reporter.reports.empty());
    EXPECT_EQ(reporter.reports[0], "FT_Open - Device not opened...");
    // One report for each step of the send, as in NotFoundStream; only the text of the first
    // differs between the two failures.
    EXPECT_EQ(reporter.reports.size(), 5u);
}

}  // namespace
}  // namespace varnox
