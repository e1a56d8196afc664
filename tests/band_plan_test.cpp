// The band table's arithmetic and the readout text.
#include <gtest/gtest.h>

#include "tuning/BandPlan.h"
#include "tuning/ClockGenerator.h"

namespace varnox {
namespace {

// Holds the band table to the clock generator's reference codes and to the readout formatter, then
// checks the formatter alone. A row whose factor, divider or step label is edited by itself fails
// here.
TEST(BandTable, RowsAgreeWithTheClockGeneratorAndTheirStepLabels)
{
    for (const BandRow& row : BandTable) {
        SCOPED_TRACE(row.Caption);
        const int reference = row.HighBand ? ClockGen::HighBandReferenceCode : ClockGen::ReferenceCode;
        EXPECT_EQ(row.BandFactor * row.OutputDivider * (reference + 2), 10000.0);
        // Together the two limits make every row cover at least the counts 400 to 1200.
        EXPECT_LE(row.Min, 400);
        EXPECT_GE(row.Max, 1200);
        const std::string step = FormatReadout(row.LargeChange * row.BandFactor / 4, ".");
        EXPECT_EQ(step, row.StepText);
    }
    EXPECT_STREQ(BandTable[StartBand].Caption, "2...10 MHz");
}

TEST(FormatReadout, PlainDecimalWithTheGivenSeparator)
{
    struct Case { double kHz; const char* separator; const char* text; };
    // The separator replaces only a decimal point, so whole values ignore it, and an empty one
    // falls back to a dot. The last text is split before its 5 because a hex escape would
    // otherwise take that digit in.
    const Case cases[] = {
        {6075, ",", "6075 kHz"},
        {30020, ".", "30020 kHz"},
        {50000, ",", "50000 kHz"},
        {110, ".", "110 kHz"},
        {145.5, ".", "145.5 kHz"},
        {145.5, ",", "145,5 kHz"},
        {145.5, "", "145.5 kHz"},
        {0.5, ",", "0,5 kHz"},
        {799.5, "\xD9\xAB", "799\xD9\xAB" "5 kHz"},  // a separator of more than one byte
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(FormatReadout(c.kHz, c.separator), c.text);
    }
}

}  // namespace
}  // namespace varnox
