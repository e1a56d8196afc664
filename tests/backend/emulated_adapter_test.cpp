// The hardware path end to end: tuning and uploads through the adapter module and the
// libftdi1 backend, down to the USB requests an emulated FT232R receives.
#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "adapter/D2XXUnit.h"
#include "adapter/libftdi/LibFtdiDriver.h"
#include "tests/support/I2cDecoder.h"
#include "tests/support/Recorders.h"
#include "tuning/ClockGenerator.h"
#include "upload/ImageUpload.h"

#include "TestSupport.h"
#include "UsbEmulator.h"
#include "UsbLog.h"

namespace varnox {
namespace {

using test::BaudRateRequest;
using test::BaudRateRequests;
using test::BitModeRequest;
using test::BitModeRequests;
using test::BriefLines;
using test::DecodeI2c;
using test::SessionPayload;
using test::TransactionText;
using test::UsbEvent;
using test::UsbSessions;
namespace UsbEmulator = test::UsbEmulator;

using Lines = std::vector<std::string>;

const char* const StartUpBytes = "D2 40 D2 5A 30 | D2 0C 0A | D2 13 7F";

// One stream as the emulated adapter sees it: libftdi1's own open (reset, 9600 baud),
// then ours (bit-bang on all lines, 38400), the samples in one bulk write, release, close.
Lines OneStream(std::size_t samples)
{
    return {
        "OPEN VXEMU001",
        "CLAIM 0",
        "CTRL 40 00 0000 0001 0",
        "CTRL 40 03 4138 0000 0",
        "CTRL 40 0b 01ff 0001 0",
        "CTRL 40 03 c04e 0000 0",
        "BULK 02 [" + std::to_string(samples) + " bytes]",
        "RELEASE 0",
        "CLOSE",
    };
}

// The program's adapter module and tuning on the real libftdi1 backend.
struct HardwareRig {
    HardwareRig()
    {
        state.PllCount = 1212;
        state.OutputDivider = 10;
        state.BandFactor = 20;
    }

    LibFtdiDriver driver;
    test::RecordingReporter reporter;
    test::RecordingPause pause;
    SampleStream stream;
    D2XXUnit adapter{driver, reporter, stream};
    BusLink link{stream, adapter, pause};
    TuningState state;

    void Tune() { ApplyTuning(state, link, 127); }
    std::vector<std::uint8_t> Samples() const
    {
        return {stream.SampleBuffer.begin(), stream.SampleBuffer.begin() + stream.SampleCount};
    }
};

class HardwarePath : public ::testing::Test {
protected:
    void SetUp() override
    {
        UsbEmulator::Reset();
        rig = std::make_unique<HardwareRig>();
    }
    void TearDown() override
    {
        EXPECT_EQ(UsbEmulator::OpenHandleCount(), 0u) << "an adapter was left open";
        rig.reset();
        UsbEmulator::Reset();
    }

    std::unique_ptr<HardwareRig> rig;
};

TEST_F(HardwarePath, TuningStreamReachesTheAdapterInOneSessionAtDivisor78125)
{
    rig->Tune();

    EXPECT_TRUE(rig->reporter.reports.empty());
    const std::vector<UsbEvent> events = UsbEmulator::Events();
    EXPECT_EQ(BriefLines(events), OneStream(317));

    EXPECT_EQ(BitModeRequests(events), (std::vector<BitModeRequest>{{0x01, 0xFF, 1, 0}}));
    const auto rates = BaudRateRequests(events);
    ASSERT_EQ(rates.size(), 2u);
    EXPECT_EQ(rates[0], (BaudRateRequest{0x4138, 0, 0})) << "libftdi1's own 9600 at open";
    EXPECT_EQ(rates[1], (BaudRateRequest{0xC04E, 0, 0}));
    EXPECT_DOUBLE_EQ(rates[1].Divisor(), 78.125);

    const auto wire = SessionPayload(events, 0);
    EXPECT_EQ(wire, rig->Samples());
    EXPECT_EQ(TransactionText(DecodeI2c(wire)), StartUpBytes);
}

// The driver keeps its libftdi1 context from one stream to the next; libftdi1 keeps the
// bit-bang flag in it across a close, which must not skew the next open's 9600 baud or
// the next 38400.
TEST_F(HardwarePath, EveryStreamOpensAndClosesTheAdapterWithTheSameRequests)
{
    rig->Tune();
    const auto first = rig->Samples();
    rig->Tune();

    EXPECT_TRUE(rig->reporter.reports.empty());
    const std::vector<UsbEvent> events = UsbEmulator::Events();
    const auto sessions = UsbSessions(events);
    ASSERT_EQ(sessions.size(), 2u);
    for (std::size_t i = 0; i < sessions.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "session " << i);
        EXPECT_EQ(BriefLines(sessions[i]), OneStream(317));
        EXPECT_EQ(BaudRateRequests(sessions[i]),
                  (std::vector<BaudRateRequest>{{0x4138, 0, 0}, {0xC04E, 0, 0}}));
        EXPECT_EQ(BitModeRequests(sessions[i]), (std::vector<BitModeRequest>{{0x01, 0xFF, 1, 0}}));
    }
    EXPECT_EQ(BriefLines(events).size(), 2 * OneStream(317).size()) << "nothing between sessions";

    EXPECT_EQ(SessionPayload(events, 0), first);
    const auto second = SessionPayload(events, 1);
    EXPECT_EQ(second, rig->Samples());
    EXPECT_EQ(TransactionText(DecodeI2c(second, first.back())), StartUpBytes);
}

struct FaultCase {
    const char* fault;
    Lines reports;     // of one send under the fault
    bool opens;        // whether the adapter still opens under it
};

void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.fault; }

class AdapterFaults : public HardwarePath, public ::testing::WithParamInterface<FaultCase> {};

// A send that went through leaves its (closed) handle in the module, so a failed open
// sends that stale handle down the later steps: they must see an invalid handle. Once the
// fault is gone, whatever it did, the very next send goes through.
TEST_P(AdapterFaults, OneSendReportsEachFailingStepAndTheNextSendRecovers)
{
    const FaultCase& c = GetParam();
    rig->Tune();
    ASSERT_TRUE(rig->reporter.reports.empty());
    const FT_HANDLE closed = rig->adapter.AdapterHandle;
    ASSERT_NE(closed, 0u);

    ASSERT_TRUE(UsbEmulator::SetFault(c.fault));
    rig->adapter.SendSamples();
    EXPECT_EQ(rig->reporter.reports, c.reports);
    if (c.opens)
        EXPECT_NE(rig->adapter.AdapterHandle, closed);
    else
        EXPECT_EQ(rig->adapter.AdapterHandle, closed) << "a failed open keeps the last handle";
    EXPECT_EQ(UsbEmulator::OpenHandleCount(), 0u) << "released whatever failed";

    ASSERT_TRUE(UsbEmulator::SetFault("none"));
    UsbEmulator::ClearEvents();
    rig->reporter.reports.clear();
    rig->adapter.SendSamples();
    EXPECT_TRUE(rig->reporter.reports.empty());
    const auto events = UsbEmulator::Events();
    EXPECT_EQ(BriefLines(events), OneStream(317));
    EXPECT_EQ(SessionPayload(events, 0), rig->Samples());
}

const char* const OpenNotFound = "FT_Open - Device not found...";
const char* const OpenNotOpened = "FT_Open - Device not opened...";
const char* const OpenIoError = "FT_Open - General IO error...";
const char* const BitModeIoError = "FT_SetBitMode  - General IO error...";
const char* const BaudIoError = "FT_SetBaudRate - General IO error...";
const char* const WriteIoError = "FT_Write - General IO error...";
const char* const CloseIoError = "FT_Close - General IO error...";

Lines AfterFailedOpen(const char* openReport)
{
    return {openReport, "FT_SetBitMode  - Invalid handle...", "FT_SetBaudRate - Invalid handle...",
            "FT_Write - Invalid handle...", "FT_Close - Invalid handle..."};
}

INSTANTIATE_TEST_SUITE_P(
    Backend, AdapterFaults,
    ::testing::Values(
        FaultCase{"absent", AfterFailedOpen(OpenNotFound), false},
        FaultCase{"open-denied", AfterFailedOpen(OpenNotOpened), false},
        FaultCase{"busy", AfterFailedOpen(OpenNotOpened), false},
        // libftdi1's own reset or 9600 failing fails the open itself.
        FaultCase{"control-fail-from:1", AfterFailedOpen(OpenIoError), false},
        FaultCase{"control-fail-from:2", AfterFailedOpen(OpenIoError), false},
        // Opened, then every request of ours fails; the bulk endpoint still takes the write.
        FaultCase{"control-fail", {BitModeIoError, BaudIoError}, true},
        FaultCase{"control-fail-from:4", {BaudIoError}, true},
        FaultCase{"bulk-fail-from:1", {WriteIoError}, true},
        // Pulled during the write: the release at close fails too, yet the handle is let go.
        FaultCase{"unplug-from:1", {WriteIoError, CloseIoError}, true}));

// After control-fail the chip never entered bit-bang mode, so the 38400 must not have
// been divided for it: the divisor asked for is 78.125 either way.
TEST_F(HardwarePath, FailedBitModeLeavesTheBaudRateUndivided)
{
    ASSERT_TRUE(UsbEmulator::SetFault("control-fail"));
    rig->Tune();
    const auto rates = BaudRateRequests(UsbEmulator::Events());
    ASSERT_EQ(rates.size(), 2u);
    EXPECT_EQ(rates[1], (BaudRateRequest{0xC04E, 0, -1}));
}

class SilentProgress final : public UploadProgress {
public:
    void SetPosition(int) override {}
};

struct PulledCase {
    const char* fault;       // in effect from the start of the upload
    Lines firstFailingPage;  // reports of page 5
    Lines laterPage;         // reports of each of pages 6 to 16
    std::size_t sessions;    // adapter sessions the upload had
};

void PrintTo(const PulledCase& c, std::ostream* os) { *os << c.fault; }

class UploadPulledAtPage5 : public HardwarePath,
                            public ::testing::WithParamInterface<PulledCase> {};

// Sixteen pages, one stream each; the fifth bulk write is the first to fail.
TEST_P(UploadPulledAtPage5, FailingPagesReportAndTheNextStreamGoesOutOnceTheFaultIsCleared)
{
    const PulledCase& c = GetParam();
    ImageData image;
    for (std::size_t i = 0; i < ImageSize; ++i)
        image.Bytes[i] = static_cast<std::uint8_t>(i * 7 + 3);
    SilentProgress progress;

    ASSERT_TRUE(UsbEmulator::SetFault(c.fault));
    UploadImage(rig->state, rig->link, image, 0xD0, progress);

    Lines expected = c.firstFailingPage;
    for (int page = 6; page <= 16; ++page)
        expected.insert(expected.end(), c.laterPage.begin(), c.laterPage.end());
    EXPECT_EQ(rig->reporter.reports, expected);

    const auto events = UsbEmulator::Events();
    EXPECT_EQ(UsbSessions(events).size(), c.sessions);
    std::uint8_t before = 0;  // the lines as they were at power-up
    for (std::size_t page = 0; page < 4; ++page) {
        SCOPED_TRACE(testing::Message() << "page " << page + 1);
        const auto wire = SessionPayload(events, page);
        ASSERT_EQ(wire.size(), 494u);
        const auto decode = DecodeI2c(wire, before);
        before = wire.back();
        EXPECT_TRUE(decode.violations.empty());
        ASSERT_EQ(decode.transactions.size(), 1u);
        std::vector<std::uint8_t> bytes = {0xD0, static_cast<std::uint8_t>(page * 16)};
        bytes.insert(bytes.end(), image.Bytes.begin() + page * 16,
                     image.Bytes.begin() + page * 16 + 16);
        EXPECT_EQ(decode.transactions[0].bytes, bytes);
    }
    for (std::size_t page = 4; page < c.sessions; ++page)
        EXPECT_TRUE(SessionPayload(events, page).empty()) << "page " << page + 1;

    ASSERT_TRUE(UsbEmulator::SetFault("none"));
    UsbEmulator::ClearEvents();
    rig->reporter.reports.clear();
    rig->Tune();
    EXPECT_TRUE(rig->reporter.reports.empty());
    const auto after = UsbEmulator::Events();
    EXPECT_EQ(BriefLines(after), OneStream(317));
    EXPECT_EQ(SessionPayload(after, 0), rig->Samples());
    EXPECT_EQ(TransactionText(DecodeI2c(SessionPayload(after, 0), 0x03)), StartUpBytes);
}

INSTANTIATE_TEST_SUITE_P(
    Backend, UploadPulledAtPage5,
    ::testing::Values(
        // The adapter stays there and keeps opening; only its writes fail.
        PulledCase{"bulk-fail-from:5", {WriteIoError}, {WriteIoError}, 16},
        // Gone for good: the later pages no longer find it.
        PulledCase{"unplug-from:5", {WriteIoError, CloseIoError}, AfterFailedOpen(OpenNotFound),
                   5}));

}  // namespace
}  // namespace varnox
