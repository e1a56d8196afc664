// The decoder the bus tests read their streams with: checked against streams from the real
// primitives and against hand-built faulty ones.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <numeric>
#include <optional>
#include <string>
#include <vector>

#include "bus/I2cPrimitives.h"
#include "bus/SampleStream.h"
#include "tests/support/I2cDecoder.h"

namespace varnox::test {
namespace {

using Kind = I2cViolation::Kind;

// Data clocks by hand: SDA set, SCL up, SCL down, for each level given.
void Clocks(SampleStream& s, std::initializer_list<int> sdaLevels)
{
    for (int level : sdaLevels) {
        SetSda(s, level != 0);
        SetScl(s, true);
        SetScl(s, false);
    }
}

void Transaction(SampleStream& s, std::initializer_list<std::uint8_t> bytes)
{
    I2cStart(s);
    for (std::uint8_t b : bytes)
        I2cWriteByte(s, b);
    I2cStop(s);
}

std::vector<bool> StoppedFlags(const I2cDecode& d)
{
    std::vector<bool> flags;
    for (const auto& t : d.transactions)
        flags.push_back(t.stopped);
    return flags;
}

TEST(I2cDecoder, ReadsTheWorkedExampleSamples)
{
    // I2cIdle, I2cStart, I2cWriteByte(0x90), I2cStop from both lines low.
    const std::vector<std::uint8_t> samples = {
        0x02, 0x03,                                                        // idle
        0x02, 0x00,                                                        // start
        0x01, 0x03, 0x01, 0x00, 0x02, 0x00, 0x00, 0x02, 0x00, 0x01, 0x03,  // 1 0 0 1
        0x01, 0x00, 0x02, 0x00, 0x00, 0x02, 0x00, 0x00, 0x02, 0x00, 0x00,  // 0 0 0 0
        0x02, 0x00, 0x01, 0x03, 0x01,                                      // ... ack
        0x01, 0x00, 0x02, 0x03,                                            // stop
    };

    const I2cDecode d = DecodeI2c(samples);

    EXPECT_EQ(TransactionText(d), "90");
    ASSERT_EQ(d.transactions.size(), 1u);
    EXPECT_EQ(d.transactions[0].ackSdaLevels, std::vector<int>{1});
    EXPECT_TRUE(d.transactions[0].stopped);
    EXPECT_EQ(d.idleStops, 1);  // the idle's SDA rise under high SCL
    EXPECT_TRUE(d.violations.empty());
    EXPECT_EQ(d.staticBits, std::optional<std::uint8_t>(0x00));
}

TEST(I2cDecoder, ReadsSeveralTransactionsBuiltWithThePrimitives)
{
    SampleStream s;
    s.PortByte = 0x5C;  // input selector 7, attenuator step 2
    I2cIdle(s);
    Transaction(s, {0xD2, 0x40, 0xD2, 0x5A, 0x30});
    Transaction(s, {0xD2, 0x0C, 0x0A});
    Transaction(s, {0xD2, 0x13, 0x7F});

    // Only the first SampleCount samples count: the zeroed rest of the buffer would show
    // up as a static-bit change.
    const I2cDecode d = DecodeI2c(s);

    EXPECT_EQ(TransactionText(d), "D2 40 D2 5A 30 | D2 0C 0A | D2 13 7F");
    EXPECT_EQ(StoppedFlags(d), (std::vector<bool>{true, true, true}));
    for (const auto& t : d.transactions)
        EXPECT_EQ(t.ackSdaLevels, std::vector<int>(t.bytes.size(), 1));
    EXPECT_EQ(d.idleStops, 1);
    EXPECT_TRUE(d.violations.empty());
    EXPECT_EQ(d.staticBits, std::optional<std::uint8_t>(0x5C));
    EXPECT_TRUE(d.staticBitChanges.empty());
}

TEST(I2cDecoder, ReadsEveryByteValue)
{
    std::vector<std::uint8_t> all(256);
    std::iota(all.begin(), all.end(), 0);
    SampleStream s;
    I2cIdle(s);
    I2cStart(s);
    for (std::uint8_t b : all)
        I2cWriteByte(s, b);
    I2cStop(s);

    const I2cDecode d = DecodeI2c(s);

    ASSERT_EQ(d.transactions.size(), 1u);
    EXPECT_EQ(d.transactions[0].bytes, all);
    EXPECT_TRUE(d.violations.empty());
}

TEST(I2cDecoder, StartsFromTheLineStateItIsGiven)
{
    SampleStream s;
    I2cIdle(s);
    Transaction(s, {0xD2, 0x40});
    const std::uint8_t lastOfFirst = s.SampleBuffer[s.SampleCount - 1];
    // The next stream keeps PortByte and opens with the start: its first sample drops SDA
    // under the SCL the stop before left high.
    s.SampleCount = 0;
    Transaction(s, {0xD2, 0x0C});

    const I2cDecode carried = DecodeI2c(s, lastOfFirst);
    EXPECT_EQ(TransactionText(carried), "D2 0C");
    EXPECT_EQ(StoppedFlags(carried), std::vector<bool>{true});
    EXPECT_EQ(carried.idleStops, 0);
    EXPECT_TRUE(carried.violations.empty());

    // Assumed low, that first sample is a clock rising under low SDA: no start, and the
    // stop at the end finds no transaction open.
    const I2cDecode fromLow = DecodeI2c(s);
    EXPECT_TRUE(fromLow.transactions.empty());
    EXPECT_EQ(fromLow.idleStops, 1);
}

TEST(I2cDecoder, ReportsFaultyStreams)
{
    struct Case {
        const char* name;
        std::function<void(SampleStream&)> build;  // runs after I2cIdle from both lines low
        std::string text;
        std::vector<bool> stopped;
        std::vector<I2cViolation> violations;
    };
    const std::vector<Case> cases = {
        {"SDA falls under high SCL inside a byte: a start",
         [](SampleStream& s) {
             I2cStart(s);
             Clocks(s, {1, 0, 1});  // samples 4-12
             SetScl(s, true);       // 13
             SetSda(s, false);      // 14
             SetScl(s, false);
             I2cWriteByte(s, 0x5A);
             I2cStop(s);
         },
         " | 5A", {false, true}, {{Kind::IncompleteByte, 14, 3}}},
        {"SDA rises under high SCL inside a byte: a stop",
         [](SampleStream& s) {
             I2cStart(s);
             Clocks(s, {0, 0});  // samples 4-9
             SetScl(s, true);    // 10
             SetSda(s, true);    // 11
             SetScl(s, false);
         },
         "", {true}, {{Kind::IncompleteByte, 11, 2}}},
        {"stop after eight clocks, no acknowledge clock",
         [](SampleStream& s) {
             I2cStart(s);
             Clocks(s, {1, 1, 0, 1, 0, 0, 1, 0});  // samples 4-27
             I2cStop(s);                           // SDA rises at 31
         },
         "", {true}, {{Kind::IncompleteByte, 31, 8}}},
        {"repeated start without a stop: its clock is no data clock",
         [](SampleStream& s) {
             I2cStart(s);
             I2cWriteByte(s, 0xD2);
             I2cIdle(s);
             I2cStart(s);
             I2cWriteByte(s, 0x0C);
             I2cStop(s);
         },
         "D2 | 0C", {false, true}, {}},
        {"I2cStart with SCL low is no start: the bytes run on",
         [](SampleStream& s) {
             I2cStart(s);
             I2cWriteByte(s, 0xD2);
             I2cStart(s);
             I2cWriteByte(s, 0x0C);
             I2cStop(s);
         },
         "D2 0C", {true}, {}},
        {"samples end without a stop",
         [](SampleStream& s) {
             I2cStart(s);
             I2cWriteByte(s, 0xD2);
         },
         "D2", {false}, {}},
        {"samples end inside a byte",
         [](SampleStream& s) {
             I2cStart(s);
             I2cWriteByte(s, 0xD2);  // samples 4-30
             Clocks(s, {1, 0, 1, 1});
         },
         "D2", {false}, {{Kind::IncompleteByte, 43, 4}}},
        {"samples end with the ninth clock still high: the byte is all there",
         [](SampleStream& s) {
             I2cStart(s);
             Clocks(s, {1, 1, 0, 1, 0, 0, 1, 0});
             SetSda(s, true);
             SetScl(s, true);
         },
         "D2", {false}, {}},
        {"SDA and SCL change in one sample",
         [](SampleStream& s) {
             I2cStart(s);
             s.PortByte |= Line::Sda;
             SetScl(s, true);  // sample 4: first bit, 1, taken as SCL rises
             SetScl(s, false);
             Clocks(s, {0, 0, 0, 0, 0, 0, 1, 1});
             I2cStop(s);
         },
         "81", {true}, {{Kind::LinesTogether, 4, 0}}},
    };

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SampleStream s;
        I2cIdle(s);
        c.build(s);

        const I2cDecode d = DecodeI2c(s);

        EXPECT_EQ(TransactionText(d), c.text);
        EXPECT_EQ(StoppedFlags(d), c.stopped);
        EXPECT_EQ(d.violations, c.violations);
        EXPECT_EQ(d.idleStops, 1);
    }
}

TEST(I2cDecoder, FlagsStaticBitsThatChangeInsideAStream)
{
    SampleStream s;
    s.PortByte = 0x5C;
    I2cIdle(s);
    I2cStart(s);
    I2cWriteByte(s, 0xD2);  // samples 4-30
    s.PortByte = (s.PortByte & ~Line::AttenField) | 0x20;
    I2cWriteByte(s, 0x40);
    s.PortByte |= 0x80;  // the line that must stay low, set for the stop only
    I2cStop(s);          // samples 58-61

    const I2cDecode d = DecodeI2c(s);

    EXPECT_EQ(TransactionText(d), "D2 40");  // the bus itself is unaffected
    EXPECT_FALSE(d.staticBits.has_value());
    EXPECT_EQ(d.staticBitChanges, (std::vector<std::size_t>{31, 58}));
}

}  // namespace
}  // namespace varnox::test
