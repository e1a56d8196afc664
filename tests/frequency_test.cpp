// Frequency arithmetic: counts to the readout in Hz, and frequencies as text.
#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>

#include "tuning/BandPlan.h"
#include "tuning/Frequency.h"

namespace varnox {
namespace {

TEST(ParseHz, TakesPlainDecimalHzAndNothingElse)
{
    const struct {
        const char* text;
        std::optional<double> hz;
    } cases[] = {
        {"7050000", 7050000},
        {"7050000.000000", 7050000},  // as hamlib's clients write it
        {"145500.5", 145500.5},
        {"0", 0},
        {"", std::nullopt},
        {"+7050000", std::nullopt},
        {"-5", std::nullopt},
        {".5", std::nullopt},
        {"7050000.", std::nullopt},
        {"7.05e6", std::nullopt},
        {"0x10", std::nullopt},
        {"7,050", std::nullopt},
        {"7050 kHz", std::nullopt},
        {" 7050000", std::nullopt},
        {"inf", std::nullopt},
        {"nan", std::nullopt},
        {"1.2.3", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ParseHz(c.text), c.hz);
    }
    // Too many digits for a finite double.
    EXPECT_EQ(ParseHz(std::string(400, '9')), std::nullopt);
}

TEST(FormatHz, WholeHzInPlainDigits)
{
    EXPECT_EQ(FormatHz(6075000), "6075000");
    EXPECT_EQ(FormatHz(145500.5), "145501");
    EXPECT_EQ(FormatHz(30015000), "30015000");
    EXPECT_EQ(FormatHz(std::numeric_limits<double>::quiet_NaN()), "0");
}

TEST(ReadoutHz, IsWhatTheReadoutShowsWithTheOffset)
{
    // The start: 2...10 MHz at its start count, with the start offset.
    EXPECT_EQ(ReadoutHz(StartTuningCount, BandTable[StartBand].BandFactor, StartOffsetKhz), 6075000);
    // The top of 10...30 MHz, 25 kHz a count, and the lowest count of 0.13...0,8 MHz at
    // half a kHz a count, pulled down by the offset.
    EXPECT_EQ(ReadoutHz(BandTable[5].Max, BandTable[5].BandFactor, StartOffsetKhz), 30015000);
    EXPECT_EQ(ReadoutHz(261, BandTable[0].BandFactor, -20), 110500);
}

}  // namespace
}  // namespace varnox
