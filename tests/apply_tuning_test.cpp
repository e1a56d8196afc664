// The tuning transaction: one 317-sample stream with three writes, and the pause inside it.
#include <gtest/gtest.h>

#include <memory>

#include "tests/support/CoreRig.h"
#include "tuning/ClockGenerator.h"
#include "tests/support/I2cDecoder.h"

namespace varnox {
namespace {

using test::CoreRig;
using test::StartUpRig;
using test::DecodeI2c;
using test::TransactionText;

// Checks the wire bytes of a first send, then the bus signals around them and the state left
// behind. The trim of 127 is the closing 7F, and the divider is the 0A of the second write.
TEST(ApplyTuning, StartUpStateGivesTheReferenceBytesInOneStream)
{
    auto rig = StartUpRig();
    ApplyTuning(rig->state, rig->link, 127);

    ASSERT_EQ(rig->driver.Writes().size(), 1u);
    const auto wire = rig->driver.Writes()[0];
    ASSERT_EQ(wire.size(), 317u);
    const auto decode = DecodeI2c(wire);
    EXPECT_EQ(TransactionText(decode), "D2 40 D2 5A 30 | D2 0C 0A | D2 13 7F");
    EXPECT_TRUE(decode.violations.empty());
    EXPECT_EQ(decode.idleStops, 1) << "the first stream frees a bus left low";
    for (const auto& t : decode.transactions) {
        EXPECT_TRUE(t.stopped);
        // One level per byte: SDA stays high in each acknowledge slot, where an I2C receiver would
        // pull it low.
        EXPECT_EQ(t.ackSdaLevels, std::vector<int>(t.bytes.size(), 1));
    }
    EXPECT_EQ(rig->state.ChipAddress, 0xD2);
    EXPECT_EQ(rig->stream.SampleCount, 317u);
    // The low two bits are SDA and SCL; both high means the next stream starts from an idle bus.
    EXPECT_EQ(rig->stream.PortByte & 0x03, 0x03u) << "bus left idle";
}

// The timeline holds the pause and the driver calls in one list, so their order can be compared as
// well as their presence.
TEST(ApplyTuning, PauseComesBeforeTheOneSend)
{
    auto rig = StartUpRig();
    ApplyTuning(rig->state, rig->link, 127);
    EXPECT_EQ(rig->timeline.entries,
              (std::vector<std::string>{"pause 10", "open", "bitmode FF 1", "baud 38400", "write 317",
                                        "close"}));
}

// The writes carry 5, 3 and 3 bytes and take 141, 87 and 87 samples; with the idle pair in front
// that makes 317. Two more bytes cost 54 samples, so a byte takes 27, and 6 are left over for each
// write.
TEST(ApplyTuning, TransactionsSitAtTheirSampleIndices)
{
    auto rig = StartUpRig();
    ApplyTuning(rig->state, rig->link, 127);
    const auto& s = rig->stream.SampleBuffer;
    // Each write starts with a start condition: SDA falls while SCL is high.
    for (const std::size_t start : {2u, 143u, 230u}) {
        SCOPED_TRACE(start);
        // Bit 0 is SDA and bit 1 is SCL. For the second and third writes this sample is also the
        // last one of the write before, whose stop leaves both lines high.
        EXPECT_EQ(s[start - 1] & 0x03, 0x03);
        EXPECT_EQ(s[start] & 0x03, 0x02);
        EXPECT_EQ(s[start + 1] & 0x03, 0x00);
    }
    // Each ends with a stop: SDA rises while SCL is high, in its last sample.
    for (const std::size_t last : {142u, 229u, 316u}) {
        SCOPED_TRACE(last);
        EXPECT_EQ(s[last - 1] & 0x03, 0x02);
        EXPECT_EQ(s[last] & 0x03, 0x03);
    }
    // Only the first begins with the idle pair.
    EXPECT_EQ(s[0] & 0x03, 0x02);
    // The pair is itself a stop condition: SDA rises while SCL stays high.
    EXPECT_EQ(s[1] & 0x03, 0x03);
}

TEST(ApplyTuning, TrimAndDividerTakeTheirValuesAtTheCall)
{
    struct Case { int trim; int divider; bool highBand; int count; const char* bytes; };
    // In these rows the low ten bits of the third and fourth bytes are count / 2 - 4: 1212 gives
    // 602, or 0x25A, seen in D2 5A. The divider ends the second write and the trim ends the third.
    const Case cases[] = {
        {0, 10, false, 1212, "D2 40 D2 5A 30 | D2 0C 0A | D2 13 00"},
        {255, 10, false, 1212, "D2 40 D2 5A 30 | D2 0C 0A | D2 13 FF"},
        {127, 4, true, 1201, "D2 40 D2 54 97 | D2 0C 04 | D2 13 7F"},
        {127, 100, false, 260, "D2 40 C4 7E 30 | D2 0C 64 | D2 13 7F"},
        {127, 0x132, false, 2000, "D2 40 D3 E4 30 | D2 0C 32 | D2 13 7F"},  // low byte only
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        // A new rig for each row, so neither state nor line levels carry over from the row before.
        auto rig = std::make_unique<CoreRig>();
        rig->state.PllCount = c.count;
        rig->state.OutputDivider = c.divider;
        rig->state.HighBand = c.highBand;
        ApplyTuning(rig->state, rig->link, c.trim);
        EXPECT_EQ(TransactionText(DecodeI2c(rig->driver.Writes().at(0))), c.bytes);
    }
}

// The first send starts with SDA low and leaves it high, so later sends differ from it in sample 0
// alone.
TEST(ApplyTuning, RepeatedCallsSendIdenticalStreamsExceptTheVeryFirstSample)
{
    auto rig = StartUpRig();
    ApplyTuning(rig->state, rig->link, 127);
    ApplyTuning(rig->state, rig->link, 127);
    ApplyTuning(rig->state, rig->link, 127);
    const auto writes = rig->driver.Writes();
    ASSERT_EQ(writes.size(), 3u);
    EXPECT_EQ(writes[1], writes[2]);
    EXPECT_EQ(writes[0][0], 0x02) << "power-up: SDA still low under the first SCL rise";
    EXPECT_EQ(writes[1][0], 0x03);
    // Compared from sample 1 on, since sample 0 is the one that differs.
    EXPECT_TRUE(std::equal(writes[0].begin() + 1, writes[0].end(), writes[1].begin() + 1));
}

TEST(ApplyTuning, StaticLinesOfEntryAreInEverySample)
{
    auto rig = StartUpRig();
    // 0x5C is input code 7 shifted to bits 2-4 (0x1C) plus attenuator code 2 shifted to bits 5-6
    // (0x40).
    rig->stream.PortByte = 0x5C | 0x03;  // In8, -20 dB, bus idle
    ApplyTuning(rig->state, rig->link, 127);
    // The second argument gives the line levels before the stream. SDA is already high there, so
    // the opening pair has no rising edge and no idle stop is counted.
    const auto decode = DecodeI2c(rig->driver.Writes().at(0), 0x03);
    ASSERT_TRUE(decode.staticBits.has_value());
    EXPECT_EQ(*decode.staticBits, 0x5C);
    EXPECT_EQ(decode.idleStops, 0);
}

TEST(ApplyTuning, AdapterFailureStillLeavesTheComputedState)
{
    auto rig = StartUpRig();
    // Two of the five driver calls are set to fail, which accounts for the two reports below.
    rig->driver.SetStatus("FT_Open", FT_DEVICE_NOT_FOUND);
    rig->driver.SetStatus("FT_SetBitMode", FT_INVALID_HANDLE);
    ApplyTuning(rig->state, rig->link, 127);
    EXPECT_EQ(rig->reporter.reports.size(), 2u);
    EXPECT_EQ(rig->driver.Functions().size(), 5u) << "every step of the send still runs";
    // The same D2 and 5A that a working send puts on the wire: the registers do not depend on the
    // adapter's answer.
    EXPECT_EQ(rig->state.PllReg40, 0xD2);
    EXPECT_EQ(rig->state.PllReg41, 0x5A);
    EXPECT_EQ(rig->stream.SampleCount, 317u);
}

}  // namespace
}  // namespace varnox
