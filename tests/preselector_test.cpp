// The preselector: its tracking curve over the 2...10 MHz band and the converter write.
#include <gtest/gtest.h>

#include <memory>

#include "tests/support/CoreRig.h"
#include "tests/support/I2cDecoder.h"
#include "tuning/Preselector.h"

namespace varnox {
namespace {

using test::CoreRig;
using test::DecodeI2c;
using test::TransactionText;

TEST(TrackingCurve, TuningPositionsInTheTwoToTenMegahertzBand)
{
    // Band factor 20: f = position x 5 kHz.
    struct Case { int position; int value; };
    const Case cases[] = {
        {400, 0},     // 2000 kHz, flat part
        {700, 0},     // 3500 kHz, last point of the flat part
        {701, 0},     // 3505 kHz: 0.17
        {720, 3},
        {750, 8},     // 8.5, half to even
        {900, 32},    // 4500 kHz: 32.5, half to even
        {1025, 52},   // 5125 kHz: 51.5, half to even (up)
        {1050, 55},
        {1212, 77},   // the start-up tuning
        {1400, 94},   // 7000 kHz, top of its piece
        {1401, 93},   // 7005 kHz: 93.1, the drop into the next piece
        {1405, 94},   // 93.5
        {1415, 94},   // 94.5
        {1600, 113},
        {2000, 155},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "position " << c.position);
        EXPECT_EQ(TrackedPreselectorValue(c.position, 20), c.value);
    }
}

TEST(TrackingCurve, UpperPiecesAndTheBoundAtFullScale)
{
    struct Case { float khz; int value; };
    const Case cases[] = {
        {10500, 168},  // 168.5, half to even
        {11000, 182},
        {12000, 209},
        {13000, 232},
        {13500, 244},  // 243.5, half to even (up)
        {14000, 255},
        {14010, 255},  // 255.23, bound
        {20000, 255},
        {30000, 255},
        {-100, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.khz << " kHz");
        EXPECT_EQ(TrackingCurve(c.khz), c.value);
    }
}

TEST(WritePreselector, OneStreamOfAddressControlByteAndValue)
{
    struct Case { int value; const char* bytes; };
    const Case cases[] = {{77, "90 40 4D"}, {255, "90 40 FF"}, {0, "90 40 00"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        auto rig = std::make_unique<CoreRig>();
        WritePreselector(rig->link, c.value);

        EXPECT_EQ(rig->timeline.entries,
                  (std::vector<std::string>{"open", "bitmode FF 1", "baud 38400", "write 89", "close"}))
            << "one send and no pause";
        const auto decode = DecodeI2c(rig->driver.Writes().at(0));
        EXPECT_EQ(TransactionText(decode), c.bytes);
        EXPECT_TRUE(decode.violations.empty());
        ASSERT_EQ(decode.transactions.size(), 1u);
        EXPECT_TRUE(decode.transactions[0].stopped);
    }
}

TEST(WritePreselector, StartsFromAFreshCountAndCarriesTheStaticLines)
{
    auto rig = std::make_unique<CoreRig>();
    rig->stream.PortByte = 0x44 | 0x03;  // In2, -20 dB, bus idle
    rig->stream.SampleCount = 317;       // left over from a tuning stream
    WritePreselector(rig->link, 77);

    const auto decode = DecodeI2c(rig->driver.Writes().at(0), 0x03);
    EXPECT_EQ(rig->stream.SampleCount, 89u);
    EXPECT_EQ(TransactionText(decode), "90 40 4D");
    ASSERT_TRUE(decode.staticBits.has_value());
    EXPECT_EQ(*decode.staticBits, 0x44);
}

}  // namespace
}  // namespace varnox
