// Waveforms of the bus primitives, sample by sample where the waveform is the point.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "bus/I2cPrimitives.h"

namespace varnox {
namespace {

// Copies only the first SampleCount bytes, so the unused rest of the buffer never enters a
// comparison.
std::vector<std::uint8_t> Samples(const SampleStream& s)
{
    return {s.SampleBuffer.begin(), s.SampleBuffer.begin() + s.SampleCount};
}

TEST(I2cPrimitives, FirstStreamAfterPowerUpMatchesTheReferenceWaveform)
{
    auto s = std::make_unique<SampleStream>();
    I2cIdle(*s);
    I2cStart(*s);
    EXPECT_TRUE(I2cWriteByte(*s, 0x90));
    I2cStop(*s);
    // Bit 0 is SDA and bit 1 is SCL. Each data bit takes three samples, SCL low, high, low, with
    // SDA steady: a 1 gives 01 03 01, a 0 gives 00 02 00. In all 2 + 2 + 27 + 4 = 35 samples.
    const std::vector<std::uint8_t> expected = {
        0x02, 0x03,                                      // idle: SCL up, then SDA up
        0x02, 0x00,                                      // start
        0x01, 0x03, 0x01, 0x00, 0x02, 0x00, 0x00, 0x02, 0x00,  // 1 0 0
        0x01, 0x03, 0x01, 0x00, 0x02, 0x00, 0x00, 0x02, 0x00,  // 1 0 0
        0x00, 0x02, 0x00, 0x00, 0x02, 0x00,                    // 0 0
        0x01, 0x03, 0x01,                                      // acknowledge clock, SDA high
        0x01, 0x00, 0x02, 0x03,                                // stop
    };
    EXPECT_EQ(Samples(*s), expected);
    EXPECT_EQ(s->PortByte, 0x03u);
}

TEST(I2cPrimitives, StaticLinesRideAlongUnchanged)
{
    auto s = std::make_unique<SampleStream>();
    s->PortByte = 0x2C;  // In4, -10 dB
    I2cIdle(*s);
    I2cStart(*s);
    I2cWriteByte(*s, 0x90);
    I2cStop(*s);
    ASSERT_EQ(s->SampleCount, 35u);
    // Idle, start and the first data bit. 0x2C leaves bits 0 and 1 clear, so OR-ing it in shifts
    // nothing on the bus: 0x03 becomes 0x2F.
    const std::vector<std::uint8_t> plain = {0x02, 0x03, 0x02, 0x00, 0x01, 0x03, 0x01};
    for (std::size_t i = 0; i < plain.size(); ++i)
        EXPECT_EQ(s->SampleBuffer[i], plain[i] | 0x2C) << "sample " << i;
    for (std::uint32_t i = 0; i < s->SampleCount; ++i)
        EXPECT_EQ(s->SampleBuffer[i] & 0xFC, 0x2C) << "sample " << i;
}

TEST(I2cPrimitives, ByteExtremesAndAcknowledgeLevel)
{
    struct Case { std::uint8_t value; std::uint8_t sdaInDataBits; };
    // With all eight bits alike, one expected SDA level holds for the 24 data samples; the three
    // after them are the acknowledge clock, where SDA is high whatever the value.
    for (const Case c : {Case{0x00, 0}, Case{0xFF, 1}}) {
        SCOPED_TRACE(int(c.value));
        auto s = std::make_unique<SampleStream>();
        I2cWriteByte(*s, c.value);
        ASSERT_EQ(s->SampleCount, 27u);
        for (int i = 0; i < 24; ++i)
            EXPECT_EQ(s->SampleBuffer[i] & 0x01, c.sdaInDataBits) << "sample " << i;
        for (int i = 24; i < 27; ++i)
            EXPECT_EQ(s->SampleBuffer[i] & 0x01, 1) << "acknowledge sample " << i;
        EXPECT_EQ(s->SampleBuffer[26] & 0x02, 0) << "SCL ends low";
    }
}

TEST(I2cPrimitives, EveryCallAppendsEvenWhenTheLineKeepsItsLevel)
{
    auto s = std::make_unique<SampleStream>();
    I2cWriteByte(*s, 0xA5);
    I2cStop(*s);
    // The stop's first sample (SCL low) repeats the byte's last sample.
    EXPECT_EQ(s->SampleBuffer[27], s->SampleBuffer[26]);
    EXPECT_EQ(s->SampleCount, 31u);
}

TEST(I2cPrimitives, PrimitivesNeverResetTheCount)
{
    auto s = std::make_unique<SampleStream>();
    // A count of 100 stands for samples already queued. Start, stop and start add 2 + 4 + 2,
    // giving 108; index 105 is the stop's last sample.
    s->SampleCount = 100;
    I2cStart(*s);
    I2cStop(*s);
    I2cStart(*s);
    EXPECT_EQ(s->SampleCount, 108u);
    EXPECT_EQ(s->SampleBuffer[105], 0x03) << "second start follows the stop directly";
}

TEST(I2cPrimitives, AppendingPastCapacityStaysInsideTheBuffer)
{
    auto s = std::make_unique<SampleStream>();
    // Leaves one free slot: idle's first sample, 0x02, takes it and the second is dropped, yet
    // PortByte still moves on to 0x03.
    s->SampleCount = SampleCapacity - 1;
    I2cIdle(*s);  // the second sample has no room
    EXPECT_EQ(s->SampleCount, SampleCapacity);
    EXPECT_EQ(s->SampleBuffer[SampleCapacity - 1], 0x02);
    EXPECT_EQ(s->PortByte, 0x03u) << "the lines still change";
    I2cWriteByte(*s, 0x00);
    EXPECT_EQ(s->SampleCount, SampleCapacity);
}

}  // namespace
}  // namespace varnox
