// Storing the tuning in the clock generator's EEPROM: three streams, the pauses between them.
#include <gtest/gtest.h>

#include <memory>

#include "tests/support/CoreRig.h"
#include "tests/support/I2cDecoder.h"
#include "tuning/EepromStore.h"

namespace varnox {
namespace {

using test::CoreRig;
using test::StartUpRig;
using test::DecodeI2c;
using test::TransactionText;

// Runs StoreTuning on a rig that records driver writes, pauses and error reports, then decodes the
// recorded samples back into I2C bytes. The tests pin the bytes sent, the order of sends and
// pauses, agreement with what ApplyTuning sends, and behaviour when the adapter fails. Streams
// after the first depend on the line levels the previous one left, so they are decoded in order
// with those levels carried over.
TEST(StoreTuning, StartUpStateGivesThreeStreamsToTheEeprom)
{
    auto rig = StartUpRig();
    StoreTuning(rig->state, rig->link, 127);

    const auto writes = rig->driver.Writes();
    ASSERT_EQ(writes.size(), 3u);
    // Sample counts add up from the bus primitives: start 2, each byte 27, stop 4, plus 2 for the
    // idle that only the first stream has. So 2 + 2 + 5 * 27 + 4 = 143 and 2 + 3 * 27 + 4 = 87.
    const struct { std::size_t samples; const char* bytes; } expected[] = {
        {143, "D0 40 D2 5A 30"},
        {87, "D0 0C 0A"},
        {87, "D0 13 7F"},
    };
    std::uint8_t before = 0;  // power-up: both lines low
    for (std::size_t i = 0; i < writes.size(); ++i) {
        SCOPED_TRACE(expected[i].bytes);
        ASSERT_EQ(writes[i].size(), expected[i].samples);
        const auto decode = DecodeI2c(writes[i], before);
        EXPECT_EQ(TransactionText(decode), expected[i].bytes);
        EXPECT_TRUE(decode.violations.empty());
        ASSERT_EQ(decode.transactions.size(), 1u);
        EXPECT_TRUE(decode.transactions[0].stopped);
        // Without this the next stream would be decoded from low lines, and its opening start
        // would go unseen.
        before = writes[i].back();
    }
    // Only the first frees the bus; the others open with a start: SDA falls under high SCL.
    EXPECT_EQ(writes[0][0] & 0x03, 0x02);
    EXPECT_EQ(writes[0][1] & 0x03, 0x03);
    for (std::size_t i : {1u, 2u}) {
        EXPECT_EQ(writes[i][0] & 0x03, 0x02) << i;
        EXPECT_EQ(writes[i][1] & 0x03, 0x00) << i;
    }
    EXPECT_EQ(rig->state.ChipAddress, 0xD0);
}

TEST(StoreTuning, HighBandStoresReferenceCode23)
{
    auto rig = StartUpRig();
    rig->state.PllCount = 1201;
    rig->state.HighBand = true;
    StoreTuning(rig->state, rig->link, 127);
    // The last byte, 97, is 0x17 (23) with bit 7 also set; the start-up state gives 30 there.
    EXPECT_EQ(TransactionText(DecodeI2c(rig->driver.Writes().at(0))), "D0 40 D2 54 97");
}

TEST(StoreTuning, SendsAndPausesInOneOrder)
{
    auto rig = StartUpRig();
    StoreTuning(rig->state, rig->link, 127);
    // Each stream gets its own open and close. The pauses of 100 and 10 both fall before the
    // second stream; none separates the second from the third.
    EXPECT_EQ(rig->timeline.entries,
              (std::vector<std::string>{
                  "pause 100",
                  "open", "bitmode FF 1", "baud 38400", "write 143", "close",
                  "pause 100",
                  "pause 10",
                  "open", "bitmode FF 1", "baud 38400", "write 87", "close",
                  "open", "bitmode FF 1", "baud 38400", "write 87", "close",
              }));
}

TEST(StoreTuning, SameCellsAsApplyTuningButOnlyEverToTheEeprom)
{
    struct Case { int count; bool highBand; int divider; int trim; };
    const Case cases[] = {
        {1212, false, 10, 127},
        {1201, true, 4, 0},
        {260, false, 100, 255},
        {2000, false, 0x132, 0x1C0},  // low bytes only
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "count " << c.count);
        auto rig = std::make_unique<CoreRig>();
        rig->state.PllCount = c.count;
        rig->state.HighBand = c.highBand;
        rig->state.OutputDivider = c.divider;
        // The tuning just applied leaves the register address in the state.
        ApplyTuning(rig->state, rig->link, c.trim);
        StoreTuning(rig->state, rig->link, c.trim);

        const auto writes = rig->driver.Writes();
        // One write from ApplyTuning, holding three transactions, then three from StoreTuning with
        // one each.
        ASSERT_EQ(writes.size(), 4u);
        const auto applied = DecodeI2c(writes[0]).transactions;
        ASSERT_EQ(applied.size(), 3u);
        for (std::size_t i = 0; i < 3; ++i) {
            // Stored stream i is write i + 1, so write i supplies the line levels it starts from.
            const auto stored = DecodeI2c(writes[i + 1], writes[i].back()).transactions;
            ASSERT_EQ(stored.size(), 1u);
            ASSERT_FALSE(stored[0].bytes.empty());
            EXPECT_EQ(stored[0].bytes[0], 0xD0);
            // Skips the address byte, the one part meant to differ.
            EXPECT_EQ(std::vector<std::uint8_t>(stored[0].bytes.begin() + 1, stored[0].bytes.end()),
                      std::vector<std::uint8_t>(applied[i].bytes.begin() + 1, applied[i].bytes.end()));
        }
        EXPECT_EQ(rig->state.ChipAddress, 0xD0);
    }
}

TEST(StoreTuning, AdapterFailureInTheFirstSendStillRunsAllThree)
{
    auto rig = StartUpRig();
    rig->driver.QueueStatus("FT_Open", FT_DEVICE_NOT_FOUND);
    rig->driver.QueueStatus("FT_Write", FT_IO_ERROR);
    StoreTuning(rig->state, rig->link, 127);

    EXPECT_EQ(rig->reporter.reports,
              (std::vector<std::string>{"FT_Open - Device not found...", "FT_Write - General IO error..."}));
    const auto writes = rig->driver.Writes();
    // Three writes mean the first was still attempted after its open failed.
    ASSERT_EQ(writes.size(), 3u);
    EXPECT_EQ(TransactionText(DecodeI2c(writes[2], writes[1].back())), "D0 13 7F");
    // The same pauses as in a run without failures.
    EXPECT_EQ(rig->pause.pauses, (std::vector<unsigned>{100, 100, 10}));
}

}  // namespace
}  // namespace varnox
