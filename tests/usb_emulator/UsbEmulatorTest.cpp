// libftdi1, unchanged, driving the emulated adapter in-process.

#include <dlfcn.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include <ftdi.h>
#include <gtest/gtest.h>
#include <libusb.h>

#include "FtdiUpload.h"
#include "TestSupport.h"
#include "UsbEmulator.h"
#include "UsbLog.h"

namespace varnox::test {
namespace {

namespace fs = std::filesystem;

// Runs real libftdi1 calls against the in-memory adapters and compares two views of the outcome:
// what libftdi1 returned, and the USB events the emulator recorded. Many tests set a fault or
// adapter list, drive a session through RunUpload or an Ftdi context, then take Events() apart
// with helpers such as BriefLines, UsbSessions and BulkSizes. Emulator state is shared by the
// whole process, so this fixture resets it before and after each test built on it. Parameterised
// suites keep their expectations in tables; the parser suites need no adapter.
class EmulatedAdapter : public ::testing::Test {
protected:
    void SetUp() override { UsbEmulator::Reset(); }
    // Handles are counted before Reset, which leaves open ones open; a leaked handle would
    // otherwise go on holding its interface in the next test. Ftdi objects local to a test body
    // are already destroyed here, so they do not count as leaks.
    void TearDown() override
    {
        EXPECT_EQ(UsbEmulator::OpenHandleCount(), 0u) << "a device handle was left open";
        UsbEmulator::Reset();
    }
};

// An ftdi_context that cleans up after itself.
struct Ftdi {
    ftdi_context* ctx = ftdi_new();
    Ftdi() = default;
    // Not copyable, because two copies would each free the same context.
    Ftdi(const Ftdi&) = delete;
    Ftdi& operator=(const Ftdi&) = delete;
    // ftdi_free also closes a device that is still open, so a test that stops at a failed ASSERT
    // leaves no handle behind.
    ~Ftdi() { ftdi_free(ctx); }
    operator ftdi_context*() const { return ctx; }
};

TEST_F(EmulatedAdapter, UploadSendsOpenBitModeBaudRateWriteAndCloseRequests)
{
    // 317 bytes fit in one default chunk of 4096, hence a single BULK event below.
    EXPECT_EQ(RunUpload(317), "find=1 open=0 bitmode=0 baud=0 write=317 close=0");

    const std::vector<UsbEvent> events = UsbEmulator::Events();
    EXPECT_EQ(BriefLines(events), (std::vector<std::string>{
                                      "OPEN VXEMU001",
                                      "CLAIM 0",
                                      "CTRL 40 00 0000 0001 0",  // reset, interface A
                                      "CTRL 40 03 4138 0000 0",  // 9600 baud: divisor 312.5
                                      "CTRL 40 0b 01ff 0001 0",  // bit-bang, all lines out
                                      "CTRL 40 03 c04e 0000 0",  // 9600 x 4: divisor 78.125
                                      "BULK 02 [317 bytes]",
                                      "RELEASE 0",
                                      "CLOSE",
                                  }));
    // Time stamps may be equal but must not go backwards; starting at 1 gives each event a
    // predecessor.
    for (std::size_t i = 1; i < events.size(); ++i)
        EXPECT_LE(events[i - 1].ns, events[i].ns) << "event " << i;

    // The same request as "0b 01ff" above, decoded: the high byte 01 is the mode, the low byte ff
    // the mask of output lines.
    EXPECT_EQ(BitModeRequests(events),
              (std::vector<BitModeRequest>{{BITMODE_BITBANG, 0xFF, 1, 0}}));
    const auto rates = BaudRateRequests(events);
    ASSERT_EQ(rates.size(), 2u);
    // 0x4138 holds 0x138 = 312 in its low 14 bits and fraction code 1 (0.5) in the top two, so
    // 3000000 / 312.5 = 9600. 0xc04e is 78 with fraction code 3 (0.125), so 3000000 / 78.125 =
    // 38400.
    EXPECT_DOUBLE_EQ(rates[0].Baud(), 9600.0);
    EXPECT_DOUBLE_EQ(rates[1].Divisor(), 78.125);
    EXPECT_DOUBLE_EQ(rates[1].Baud(), 38400.0);
    EXPECT_EQ(SessionPayload(events, 0), UploadPattern(317));
}

TEST_F(EmulatedAdapter, LibftdiSeesAnFt232rAndGetsPlausibleAnswers)
{
    Ftdi ftdi;
    // ftdi_usb_open looks at the adapter (open, close) before it opens it for good.
    ASSERT_EQ(ftdi_usb_open(ftdi, 0x0403, 0x6001), 0) << ftdi_get_error_string(ftdi);
    // libftdi derives the type from bcdDevice, here 0x0600.
    EXPECT_EQ(ftdi.ctx->type, TYPE_R);
    EXPECT_EQ(ftdi.ctx->max_packet_size, 64u);

    char manufacturer[64], description[64], serial[64];
    // The context already has the device open, so libftdi reads the strings through that handle.
    // It opens none of its own, which the count of two sessions at the end relies on.
    ASSERT_EQ(ftdi_usb_get_strings2(ftdi, libusb_get_device(ftdi.ctx->usb_dev), manufacturer,
                                    sizeof manufacturer, description, sizeof description, serial,
                                    sizeof serial),
              0);
    EXPECT_STREQ(manufacturer, "FTDI");
    EXPECT_STREQ(description, "FT232R USB UART");
    EXPECT_STREQ(serial, "VXEMU001");

    unsigned char latency = 0;
    ASSERT_EQ(ftdi_get_latency_timer(ftdi, &latency), 0);
    // 16 is the value before anything is set; the second read shows that the adapter keeps what it
    // was given.
    EXPECT_EQ(latency, 16);
    ASSERT_EQ(ftdi_set_latency_timer(ftdi, 2), 0);
    ASSERT_EQ(ftdi_get_latency_timer(ftdi, &latency), 0);
    EXPECT_EQ(latency, 2);

    // Low nibble out: the pins show the last byte written there, the inputs float high.
    ASSERT_EQ(ftdi_set_bitmode(ftdi, 0x0F, BITMODE_BITBANG), 0);
    unsigned char byte = 0xA5;
    ASSERT_EQ(ftdi_write_data(ftdi, &byte, 1), 1);
    unsigned char pins = 0;
    ASSERT_EQ(ftdi_read_pins(ftdi, &pins), 0);
    // 0xA5 puts 5 on the four outputs; the four inputs read as ones, F, which together give 0xF5.
    EXPECT_EQ(pins, 0xF5);

    unsigned char buffer[32];
    // The adapter sends just its two modem status bytes, which libftdi strips, so no data is left:
    // 0 bytes, not an error.
    EXPECT_EQ(ftdi_read_data(ftdi, buffer, sizeof buffer), 0);
    EXPECT_EQ(ftdi_usb_close(ftdi), 0);

    const auto sessions = UsbSessions(UsbEmulator::Events());
    ASSERT_EQ(sessions.size(), 2u);
    EXPECT_EQ(BriefLines(sessions[0]), (std::vector<std::string>{"OPEN VXEMU001", "CLOSE"}));
}

// Several adapters: listed in the order given, each with its own serial number and port,
// each opened and claimed on its own, and the log names the one each open reached.
TEST_F(EmulatedAdapter, SeveralAdaptersAreListedInOrderAndOpenedEachOnItsOwn)
{
    ASSERT_TRUE(UsbEmulator::SetSerials({"VXA", "VXB", "VXC"}));
    Ftdi lister;
    ftdi_device_list* devices = nullptr;
    // Vendor 0 and product 0 make libftdi look for its default FTDI ids instead of one given pair.
    ASSERT_EQ(ftdi_usb_find_all(lister, &devices, 0, 0), 3);
    std::vector<std::string> seen;
    std::vector<libusb_device*> order;
    for (ftdi_device_list* d = devices; d != nullptr; d = d->next) {
        char serial[64] = "";
        // Strings passed as null are skipped. The lister has no device open, so libftdi opens and
        // closes each adapter to read its serial number.
        EXPECT_EQ(ftdi_usb_get_strings2(lister, d->dev, nullptr, 0, nullptr, 0, serial, sizeof serial), 0);
        seen.push_back(std::string(serial) + " at " + std::to_string(libusb_get_bus_number(d->dev)) +
                       "-" + std::to_string(libusb_get_port_number(d->dev)));
        order.push_back(d->dev);
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"VXA at 1-2", "VXB at 1-3", "VXC at 1-4"}));
    // Drops the opens made while reading the serial numbers, so that only the two below are
    // compared.
    UsbEmulator::ClearEvents();

    // The third and the first held at the same time: each has its own interface to claim.
    Ftdi third, first;
    // ftdi_usb_open_dev opens the given device directly, without the extra look that ftdi_usb_open
    // takes, so each call adds one OPEN.
    ASSERT_EQ(ftdi_usb_open_dev(third, order[2]), 0);
    ASSERT_EQ(ftdi_usb_open_dev(first, order[0]), 0);
    unsigned char byte = 0x5A;
    EXPECT_EQ(ftdi_write_data(third, &byte, 1), 1);
    EXPECT_EQ(ftdi_usb_close(third), 0);
    EXPECT_EQ(ftdi_usb_close(first), 0);
    // The list keeps the devices in order referenced, so it is freed only once they are no longer
    // used.
    ftdi_list_free(&devices);

    std::vector<std::string> opens;
    for (const UsbEvent& e : UsbEmulator::Events())
        if (e.kind == UsbEventKind::Open)
            opens.push_back(BriefLine(e));
    EXPECT_EQ(opens, (std::vector<std::string>{"OPEN VXC", "OPEN VXA"}));
    EXPECT_EQ(BulkPayload(UsbEmulator::Events()), std::vector<std::uint8_t>{0x5A});
}

TEST_F(EmulatedAdapter, NewSerialNumbersUnplugTheOldAdapters)
{
    Ftdi ftdi;
    ASSERT_EQ(ftdi_usb_open(ftdi, 0x0403, 0x6001), 0);
    ASSERT_TRUE(UsbEmulator::SetSerials({"VXNEW"}));
    unsigned char byte = 1;
    EXPECT_LT(ftdi_write_data(ftdi, &byte, 1), 0) << "the old adapter is gone";
    // The result is not checked, as the adapter is gone; the call still matters because the dead
    // handle counts as open until it is closed.
    ftdi_usb_close(ftdi);
    EXPECT_EQ(RunUpload(8), "find=1 open=0 bitmode=0 baud=0 write=8 close=0");
    const auto events = UsbEmulator::Events();
    // Earlier sessions belong to VXEMU001, so only the last one shows which adapter the upload
    // reached.
    EXPECT_EQ(BriefLine(UsbSessions(events).back().front()), "OPEN VXNEW");
}

// Runs without the fixture, so nothing resets the emulator here. The SetSerials calls at the end
// must both be refused, and a refused list changes nothing.
TEST(SerialList, ParsesAsDocumented)
{
    using Serials = std::vector<std::string>;
    EXPECT_EQ(ParseSerials("VXEMU001"), Serials{"VXEMU001"});
    EXPECT_EQ(ParseSerials(" A1 ,B2\n"), (Serials{"A1", "B2"}));
    EXPECT_EQ(ParseSerials(std::string(32, 'S')), Serials{std::string(32, 'S')});
    // In order: empty text, an empty last, first and middle entry, a blank inside a name, a
    // leading dash, and DEL, which is not printable.
    for (const char* bad : {"", "A,", ",B", "A,,B", "A B", "-A", "A\x7f"}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(ParseSerials(bad), std::nullopt);
    }
    EXPECT_EQ(ParseSerials(std::string(33, 'S')), std::nullopt);
    EXPECT_FALSE(UsbEmulator::SetSerials({}));
    // One serial number containing a comma, not two: written to the environment variable it would
    // read back as two adapters.
    EXPECT_FALSE(UsbEmulator::SetSerials({"A,B"}));
}

struct ChunkCase {
    unsigned chunkSize;  // 0: libftdi's default, 4096
    std::size_t bytes;
    std::vector<std::size_t> transfers;
};

// GoogleTest finds PrintTo through the namespace of its argument and uses it to show the
// parameter, so it has to stay in the same namespace as the struct.
void PrintTo(const ChunkCase& c, std::ostream* os)
{
    *os << c.bytes << " bytes, chunks of " << (c.chunkSize != 0 ? c.chunkSize : 4096);
}

// WithParamInterface adds only the parameter. TestWithParam would bring in a second
// ::testing::Test base beside the one from EmulatedAdapter.
class Chunking : public EmulatedAdapter, public ::testing::WithParamInterface<ChunkCase> {};

TEST_P(Chunking, WritesAreSplitIntoChunkSizedBulkTransfers)
{
    const ChunkCase& c = GetParam();
    const std::string expected = "find=1 open=0 bitmode=0 baud=0 write=" +
                                 std::to_string(c.bytes) + " close=0";
    EXPECT_EQ(RunUpload(c.bytes, c.chunkSize), expected);
    const auto events = UsbEmulator::Events();
    EXPECT_EQ(BulkSizes(events), c.transfers);
    EXPECT_EQ(SessionPayload(events, 0), UploadPattern(c.bytes));
}

// The last transfer carries the remainder: 10000 - 2 x 4096 = 1808, and 317 - 4 x 64 = 61. Exactly
// 4096 bytes must give one transfer with no empty one after it.
INSTANTIATE_TEST_SUITE_P(Libftdi, Chunking,
                         ::testing::Values(ChunkCase{0, 494, {494}},
                                           ChunkCase{0, 4096, {4096}},
                                           ChunkCase{0, 10000, {4096, 4096, 1808}},
                                           ChunkCase{64, 317, {64, 64, 64, 64, 61}}));

struct BaudCase {
    int requested;
    bool bitBang;
    std::uint16_t value;
    std::uint16_t index;
    double baud;  // what the chip makes of value and index
};

void PrintTo(const BaudCase& c, std::ostream* os)
{
    *os << c.requested << (c.bitBang ? " bit-bang" : "");
}

class BaudRates : public EmulatedAdapter, public ::testing::WithParamInterface<BaudCase> {};

// libftdi's own encodings, decoded by BaudRateRequest, including the chip's special cases
// and a fraction that needs wIndex.
TEST_P(BaudRates, RequestDecodesToTheRateLibftdiAimedAt)
{
    const BaudCase& c = GetParam();
    Ftdi ftdi;
    ASSERT_EQ(ftdi_usb_open(ftdi, 0x0403, 0x6001), 0);
    // Must come before the baud rate: with bit-bang on, libftdi multiplies the requested rate by
    // 4, so 9600 is sent as 38400.
    if (c.bitBang) {
        ASSERT_EQ(ftdi_set_bitmode(ftdi, 0xFF, BITMODE_BITBANG), 0);
    }
    ASSERT_EQ(ftdi_set_baudrate(ftdi, c.requested), 0);
    EXPECT_EQ(ftdi_usb_close(ftdi), 0);

    const auto rates = BaudRateRequests(UsbEmulator::Events());
    ASSERT_FALSE(rates.empty());
    // The open sends a 9600 baud request of its own, so the one made by this test is the last.
    EXPECT_EQ(rates.back().value, c.value);
    EXPECT_EQ(rates.back().index, c.index);
    EXPECT_NEAR(rates.back().Baud(), c.baud, 0.1);
}

// The expected rate is what the divisor yields, not what was asked for: 115200 becomes 3000000 /
// 26, about 115385. For 289157 the fraction 0.375 has code 4, whose third bit goes into wIndex,
// giving 10.375. Values 0 and 1 are special cases meaning 3000000 and 2000000 baud, not divisors.
INSTANTIATE_TEST_SUITE_P(Libftdi, BaudRates,
                         ::testing::Values(BaudCase{9600, false, 0x4138, 0, 9600},
                                           BaudCase{9600, true, 0xC04E, 0, 38400},
                                           BaudCase{115200, false, 0x001A, 0, 3e6 / 26},
                                           BaudCase{289157, false, 0x000A, 1, 3e6 / 10.375},
                                           BaudCase{2000000, false, 0x0001, 0, 2e6},
                                           BaudCase{3000000, false, 0x0000, 0, 3e6}));

struct FaultCase {
    const char* fault;
    const char* upload;       // what the libftdi1 calls return
    const char* firstFailure; // the first libusb call that failed, "" for none
};

void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.fault; }

class Faults : public EmulatedAdapter, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(Faults, FaultFailsTheLibftdiCallItShould)
{
    const FaultCase& c = GetParam();
    ASSERT_TRUE(UsbEmulator::SetFault(c.fault));
    EXPECT_EQ(RunUpload(317), c.upload);

    const auto events = UsbEmulator::Events();
    std::string firstFailure;
    for (const UsbEvent& e : events)
        if (!e.ok()) {
            firstFailure = BriefLine(e);
            break;
        }
    EXPECT_EQ(firstFailure, c.firstFailure);
    // libftdi closes what it opened, whatever failed.
    std::size_t opened = 0, closed = 0;
    for (const UsbEvent& e : events) {
        // A refused open yields no handle to close, so only successful ones are counted.
        opened += e.kind == UsbEventKind::Open && e.ok();
        closed += e.kind == UsbEventKind::Close;
    }
    EXPECT_EQ(opened, closed);
}

// Control requests count from the open: 1 is the reset, 2 the 9600 baud, 3 the bit mode, 4 the
// upload's baud rate. With control-fail, 3 and 4 both fail, yet the write still goes through
// because bulk transfers are unaffected. The upload column holds libftdi's codes and the last
// column libusb's, so a busy interface is -5 in one and -6 in the other. After an unplug the close
// fails too, since the interface cannot be released.
INSTANTIATE_TEST_SUITE_P(
    Libftdi, Faults,
    ::testing::Values(
        FaultCase{"none", "find=1 open=0 bitmode=0 baud=0 write=317 close=0", ""},
        FaultCase{"absent", "find=0", ""},
        FaultCase{"open-denied", "find=1 open=-4", "OPEN VXEMU001 -3"},
        FaultCase{"busy", "find=1 open=-5", "CLAIM 0 -6"},
        FaultCase{"control-fail-from:1", "find=1 open=-6", "CTRL 40 00 0000 0001 0 -1"},
        FaultCase{"control-fail-from:2", "find=1 open=-7", "CTRL 40 03 4138 0000 0 -1"},
        FaultCase{"control-fail", "find=1 open=0 bitmode=-1 baud=-2 write=317 close=0",
                  "CTRL 40 0b 01ff 0001 0 -1"},
        FaultCase{"control-fail-from:4", "find=1 open=0 bitmode=0 baud=-2 write=317 close=0",
                  "CTRL 40 03 c04e 0000 0 -1"},
        FaultCase{"bulk-fail-from:1", "find=1 open=0 bitmode=0 baud=0 write=-1 close=0",
                  "BULK 02 [317 bytes] -1"},
        FaultCase{"unplug-from:1", "find=1 open=0 bitmode=0 baud=0 write=-1 close=-1",
                  "BULK 02 [317 bytes] -4"}));

struct MidUploadCase {
    const char* fault;
    const char* upload;      // the upload that fails
    const char* nextUpload;  // the next one, fault unchanged
};

void PrintTo(const MidUploadCase& c, std::ostream* os) { *os << c.fault; }

class MidUpload : public EmulatedAdapter, public ::testing::WithParamInterface<MidUploadCase> {};

// The third of five bulk writes fails; the adapter stays broken until the fault changes.
TEST_P(MidUpload, FailureLastsUntilTheFaultChanges)
{
    const MidUploadCase& c = GetParam();
    ASSERT_TRUE(UsbEmulator::SetFault(c.fault));
    EXPECT_EQ(RunUpload(317, 64), c.upload);
    const std::vector<std::uint8_t> sent = UploadPattern(317);
    // Chunks of 64 make the third write start at byte 128. The failed write is recorded as an
    // event, but its bytes do not count as payload.
    EXPECT_EQ(SessionPayload(UsbEmulator::Events(), 0),
              std::vector<std::uint8_t>(sent.begin(), sent.begin() + 128));

    // The same fault is still in effect, so the bulk count goes on: this upload's first write is
    // number 4 and fails at once. After an unplug the device list is empty, so it ends at find=0.
    EXPECT_EQ(RunUpload(317, 64), c.nextUpload);

    ASSERT_TRUE(UsbEmulator::SetFault("none"));
    // Makes the next upload session 0 again.
    UsbEmulator::ClearEvents();
    EXPECT_EQ(RunUpload(317, 64), "find=1 open=0 bitmode=0 baud=0 write=317 close=0");
    EXPECT_EQ(SessionPayload(UsbEmulator::Events(), 0), sent);
}

INSTANTIATE_TEST_SUITE_P(
    Libftdi, MidUpload,
    ::testing::Values(
        MidUploadCase{"bulk-fail-from:3", "find=1 open=0 bitmode=0 baud=0 write=-1 close=0",
                      "find=1 open=0 bitmode=0 baud=0 write=-1 close=0"},
        MidUploadCase{"unplug-from:3", "find=1 open=0 bitmode=0 baud=0 write=-1 close=-1",
                      "find=0"}));

TEST_F(EmulatedAdapter, SecondHandleCannotClaimWhileTheFirstHoldsTheAdapter)
{
    Ftdi first, second;
    ASSERT_EQ(ftdi_usb_open(first, 0x0403, 0x6001), 0);
    // The second handle opens, but its claim is refused, which libftdi reports as -5. The context
    // can be used again afterwards, as the last open shows.
    EXPECT_EQ(ftdi_usb_open(second, 0x0403, 0x6001), -5);
    ASSERT_EQ(ftdi_usb_close(first), 0);
    EXPECT_EQ(ftdi_usb_open(second, 0x0403, 0x6001), 0);
    EXPECT_EQ(ftdi_usb_close(second), 0);
}

struct AsyncCase {
    const char* fault;
    int done;  // what ftdi_transfer_data_done returns
    std::vector<std::size_t> transfers;
    std::size_t delivered;
};

void PrintTo(const AsyncCase& c, std::ostream* os) { *os << c.fault; }

class AsyncWrites : public EmulatedAdapter, public ::testing::WithParamInterface<AsyncCase> {};

TEST_P(AsyncWrites, AreCarriedOutByTheEventLoopAndRecorded)
{
    const AsyncCase& c = GetParam();
    Ftdi ftdi;
    ASSERT_EQ(ftdi_usb_open(ftdi, 0x0403, 0x6001), 0);
    // Set after the open, so the open cannot be affected; bulk write 1 is then the first chunk of
    // the data.
    ASSERT_TRUE(UsbEmulator::SetFault(c.fault));
    std::vector<std::uint8_t> data = UploadPattern(10000);
    // Submits only the first chunk. The later ones are submitted as each completes, while
    // ftdi_transfer_data_done runs the event loop, so data has to stay in place until that call
    // returns.
    ftdi_transfer_control* tc =
        ftdi_write_data_submit(ftdi, data.data(), static_cast<int>(data.size()));
    ASSERT_NE(tc, nullptr);
    EXPECT_EQ(ftdi_transfer_data_done(tc), c.done);
    // Not checked, because the result depends on the case: after an unplug the release fails.
    ftdi_usb_close(ftdi);

    const auto events = UsbEmulator::Events();
    EXPECT_EQ(BulkSizes(events), c.transfers);
    EXPECT_EQ(BulkPayload(events),
              std::vector<std::uint8_t>(data.begin(), data.begin() + c.delivered));
}

// With unplug-from:2 the second chunk is listed with its size although it failed, but only the
// first 4096 bytes were delivered.
INSTANTIATE_TEST_SUITE_P(Libftdi, AsyncWrites,
                         ::testing::Values(AsyncCase{"none", 10000, {4096, 4096, 1808}, 10000},
                                           // (libftdi resubmits a chunk that failed for
                                           // as long as the device is there)
                                           AsyncCase{"unplug-from:2", -1, {4096, 4096}, 4096}));

TEST_F(EmulatedAdapter, ControlFileOverridesTheFaultAtEachLookAndOpen)
{
    TempDir dir;
    const std::string control = dir.File("fault");
    ASSERT_TRUE(UsbEmulator::SetFault("busy"));
    UsbEmulator::SetControlFile(control);

    // The path is set but nothing exists there yet.
    EXPECT_EQ(RunUpload(8), "find=1 open=-5") << "no control file: SetFault's fault";
    WriteFileAtomically(control, "absent\n");
    EXPECT_EQ(RunUpload(8), "find=0");
    WriteFileAtomically(control, "open-denied");
    EXPECT_EQ(RunUpload(8), "find=1 open=-4");
    // An empty file is not the same as no file: it means "none" and overrides the "busy" set
    // above.
    WriteFileAtomically(control, "");
    EXPECT_EQ(RunUpload(8), "find=1 open=0 bitmode=0 baud=0 write=8 close=0");
    EXPECT_EQ(UsbEmulator::CurrentFault(), UsbFault{});
    fs::remove(control);
    // "busy" was only overridden, never replaced, so it is back in effect once the file is gone.
    EXPECT_EQ(RunUpload(8), "find=1 open=-5");
}

TEST_F(EmulatedAdapter, LogFileAppendsTheEventsAsRecorded)
{
    TempDir dir;
    const std::string log = dir.File("usb.log");
    // A line already in the file shows that logging appends; truncating would lose this event from
    // the comparison below.
    WriteFileAtomically(log, "5 CLOSE\n");
    UsbEmulator::SetLogFile(log);
    RunUpload(317);
    // Puts failed requests into the log as well, so their result codes have to survive the round
    // trip through the file.
    ASSERT_TRUE(UsbEmulator::SetFault("control-fail"));
    RunUpload(10);
    // Ends logging before the file is read back.
    UsbEmulator::SetLogFile("");

    UsbEvent earlier;
    earlier.ns = 5;
    earlier.kind = UsbEventKind::Close;
    std::vector<UsbEvent> expected = {earlier};
    const auto recorded = UsbEmulator::Events();
    expected.insert(expected.end(), recorded.begin(), recorded.end());
    EXPECT_EQ(ReadUsbLog(log), expected);
    const std::string text = ReadFile(log);
    // The leading space follows the time stamp, and the newline right after the length shows that
    // a successful request carries no result code. The failed one below ends in -1.
    EXPECT_NE(text.find(" CTRL 40 03 c04e 0000 0\n"), std::string::npos) << text;
    EXPECT_NE(text.find(" CTRL 40 0b 01ff 0001 0 -1\n"), std::string::npos) << text;
}

TEST_F(EmulatedAdapter, LibftdiBindsToTheEmulatorNotToLibusb)
{
    Dl_info emulator{};
    // Reset is known to be in the emulator, so the load address of its module is the reference for
    // every symbol below.
    ASSERT_NE(dladdr(reinterpret_cast<void*>(&UsbEmulator::Reset), &emulator), 0);
    // Everything libftdi1 1.5 imports from libusb.
    for (const char* name :
         {"libusb_alloc_transfer", "libusb_bulk_transfer", "libusb_cancel_transfer",
          "libusb_claim_interface", "libusb_close", "libusb_control_transfer",
          "libusb_detach_kernel_driver", "libusb_exit", "libusb_free_config_descriptor",
          "libusb_free_device_list", "libusb_free_transfer", "libusb_get_bus_number",
          "libusb_get_config_descriptor", "libusb_get_configuration",
          "libusb_get_device_address", "libusb_get_device_descriptor", "libusb_get_device_list",
          "libusb_get_string_descriptor_ascii", "libusb_handle_events_timeout",
          "libusb_handle_events_timeout_completed", "libusb_init", "libusb_open",
          "libusb_ref_device", "libusb_release_interface", "libusb_set_auto_detach_kernel_driver",
          "libusb_set_configuration", "libusb_submit_transfer", "libusb_unref_device"}) {
        // RTLD_DEFAULT searches in the global order, where the first definition wins, so a libusb
        // loaded ahead of the emulator would show up here.
        void* symbol = dlsym(RTLD_DEFAULT, name);
        ASSERT_NE(symbol, nullptr) << name;
        Dl_info where{};
        ASSERT_NE(dladdr(symbol, &where), 0) << name;
        EXPECT_EQ(where.dli_fbase, emulator.dli_fbase)
            << name << " comes from " << where.dli_fname << ", not " << emulator.dli_fname;
    }
}

struct FaultTextCase {
    const char* text;
    bool valid;
    // Not looked at when valid is false.
    const char* canonical;  // ToString of the parsed fault
};

void PrintTo(const FaultTextCase& c, std::ostream* os) { *os << '"' << c.text << '"'; }

class FaultTexts : public ::testing::TestWithParam<FaultTextCase> {};

TEST_P(FaultTexts, ParseAsDocumented)
{
    const FaultTextCase& c = GetParam();
    const auto fault = UsbFault::Parse(c.text);
    ASSERT_EQ(fault.has_value(), c.valid);
    if (fault) {
        EXPECT_EQ(fault->ToString(), c.canonical);
    }
}

// control-fail is shorthand, so it comes back as control-fail-from:3. Requests count from 1, which
// rules out 0. Names are case-sensitive and must match as a whole, and nothing may follow the
// number except white space.
INSTANTIATE_TEST_SUITE_P(
    All, FaultTexts,
    ::testing::Values(FaultTextCase{"", true, "none"}, FaultTextCase{" none\n", true, "none"},
                      FaultTextCase{"absent", true, "absent"},
                      FaultTextCase{"open-denied", true, "open-denied"},
                      FaultTextCase{"busy\n", true, "busy"},
                      FaultTextCase{"control-fail", true, "control-fail-from:3"},
                      FaultTextCase{"control-fail-from:1", true, "control-fail-from:1"},
                      FaultTextCase{"bulk-fail-from:12", true, "bulk-fail-from:12"},
                      FaultTextCase{"unplug-from:2", true, "unplug-from:2"},
                      FaultTextCase{"bulk-fail-from:0", false, ""},
                      FaultTextCase{"bulk-fail-from:", false, ""},
                      FaultTextCase{"bulk-fail-from:3x", false, ""},
                      FaultTextCase{"control-fail-from:-1", false, ""},
                      FaultTextCase{"Busy", false, ""}, FaultTextCase{"unplugged", false, ""}));

}  // namespace
}  // namespace varnox::test
