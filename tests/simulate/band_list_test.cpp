// The list of stations: the one the program ships reads whole, and a line that does not
// fit says which and why.
#include <gtest/gtest.h>

#include <sstream>

#include "simulate/Band.h"

namespace varnox {
namespace {

TEST(BandList, TheShippedListReadsWholeWithWhatANewcomerTunesTo)
{
    std::string error;
    const std::optional<SimulatedBand> band = ParseBand(BuiltInBandText(), &error);
    ASSERT_TRUE(band) << error;
    // Counts the stations a second way, straight from the text, so a line the parser dropped
    // silently would show as a difference. Only empty lines and those with # in the first column
    // are skipped here; an indented comment would count as a station.
    std::istringstream lines{std::string(BuiltInBandText())};
    std::size_t stations = 0;
    for (std::string line; std::getline(lines, line);)
        if (!line.empty() && line[0] != '#') ++stations;
    EXPECT_EQ(band->stations.size(), stations) << "every line that is not a comment is a station";

    // Takes kHz while stations hold Hz, and both ends are included: 6075 to 6075 asks for exactly
    // 6075000 Hz.
    const auto count = [&](StationMode mode, double lowKhz, double highKhz) {
        return std::count_if(band->stations.begin(), band->stations.end(), [&](const Station& s) {
            return s.mode == mode && s.hz >= lowKhz * 1000 && s.hz <= highKhz * 1000;
        });
    };
    EXPECT_EQ(count(StationMode::Am, 6075, 6075), 1) << "the start tuning's dial is on a broadcast";
    EXPECT_GE(count(StationMode::Ft8, 14074, 14074), 3);
    // Both voice ranges include 10000 kHz itself, so a voice there fails in either mode.
    EXPECT_EQ(count(StationMode::Usb, 130, 10000), 0) << "below 10 MHz voices are on LSB";
    EXPECT_EQ(count(StationMode::Lsb, 10000, 30000), 0) << "above, on USB";
    EXPECT_GE(count(StationMode::Cw, 130, 30000), 5);

    // The first FT8 station in list order, so reordering the FT8 lines of the shipped list changes
    // what is compared below.
    const Station& ft8 = *std::find_if(band->stations.begin(), band->stations.end(),
                                       [](const Station& s) { return s.mode == StationMode::Ft8; });
    EXPECT_EQ(ft8.text, "CQ K1ABC FN42");
    EXPECT_EQ(ft8.audioHz, 480);
    EXPECT_EQ(ft8.tones[0], 3) << "a Costas array opens every FT8 transmission: 3 1 4 0 6 5 2";
    EXPECT_EQ(ft8.tones[6], 2);
}

TEST(BandList, ALineThatDoesNotFitSaysWhichAndWhy)
{
    // A valid length with valid tones; the FT8 cases below spoil one thing at a time: substr(1)
    // leaves 78 symbols, and 78 zeros plus an 8 has the right length but a tone outside 0 to 7.
    const std::string symbols(79, '1');
    const struct {
        std::string text;
        const char* says;
    } cases[] = {
        {"# a comment\n\n6075 AM -30\nsix AM -30\n", "line 4: 'six' is no frequency"},
        {"31000 AM -30\n", "line 1: '31000' is no frequency from 130 to 30000 kHz"},
        {"6075 FM -30\n", "'FM' is no mode"},
        {"6075 AM\n", "'' is no level"},
        {"6075 AM 3\n", "'3' is no level from -140 to 0 dBFS"},
        {"7010 CW -50 99 CQ\n", "'99' is no speed"},
        {"7010 CW -50 20\n", "CW needs a text"},
        {"7010 CW -50 20 CQ #\n", "CW needs a text"},
        {"14074 FT8 -80 3000 " + symbols + " CQ\n", "'3000' is no audio offset"},
        {"14074 FT8 -80 1000 " + symbols.substr(1) + " CQ\n", "FT8 needs its 79 channel symbols"},
        {"14074 FT8 -80 1000 " + std::string(78, '0') + "8 CQ\n", "FT8 needs its 79 channel symbols"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        std::string error;
        EXPECT_FALSE(ParseBand(c.text, &error));
        EXPECT_NE(error.find(c.says), std::string::npos) << error;
    }
    std::string error;
    // Fields parted by a tab or several blanks, and a fraction of a kHz: 7010.5 becomes 7010500
    // Hz.
    const std::optional<SimulatedBand> band = ParseBand("  7010.5\tCW  -50  20  cq de k1abc  \r\n", &error);
    ASSERT_TRUE(band) << error;
    EXPECT_EQ(band->stations.at(0).hz, 7010500);
    EXPECT_EQ(band->stations.at(0).text, "cq de k1abc") << "blanks around the text go, a CR too";
}

}  // namespace
}  // namespace varnox
