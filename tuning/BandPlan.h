// The six bands of the receiver and the kHz readout of the tuning position.
#pragma once

#include <array>
#include <string>

namespace varnox {

struct BandRow {
    const char* Button;      // the band button's name
    const char* Caption;
    int OutputDivider;
    double BandFactor;       // readout kHz per count = BandFactor / 4
    int Min;                 // tuning range of the count
    int Max;
    int LargeChange;         // page step of the tuning scroll bar, in counts
    bool HighBand;
    const char* LabelFmin;   // band edge texts under the ends of the tuning scroll bar
    const char* LabelFmax;
    const char* StepLabel;   // the label above the button, naming the page step
    const char* StepText;
};

// In the order of the buttons on the window. For every row
// BandFactor x OutputDivider x (reference code + 2) = 10000. The texts mix points and
// commas as the front panel always has.
inline constexpr std::array<BandRow, 6> BandTable = {{
    {"CMD1_4", "0.13...0,8 MHz", 100, 2, 260, 1600, 2, false, "0.13 MHz", "0,8 MHz", "Label1", "1 kHz"},
    {"CMD2_8", "0,4...1,6 MHz", 50, 4, 400, 1600, 9, false, "0.4 MHz", "1,6 MHz", "Label2", "9 kHz"},
    {"Cmd4_16", "0,8...3,2 MHz", 25, 8, 400, 1600, 1, false, "0,8 MHz", "3,2 MHz", "Label3", "2 kHz"},
    {"Cmd10_40", "2...10 MHz", 10, 20, 400, 2000, 1, false, "2 MHz", "10 MHz", "Label4", "5 kHz"},
    {"Cmd25_100", "4...20 MHz", 5, 40, 400, 2000, 1, false, "4 MHz", "20 MHz", "Label5", "10 kHz"},
    {"Cmdhigh", "10...30 MHz", 4, 100, 400, 1200, 1, true, "10 MHz", "30 MHz", "Label6", "25 kHz"},
}};

// Index of the 2...10 MHz row: the band the receiver starts in, and the one that
// moves the preselector along its curve.
inline constexpr std::size_t StartBand = 3;

// The display offset, in kHz, that the offset scroll bar starts at; a start frequency is
// what the readout shows, offset included.
inline constexpr int StartOffsetKhz = 15;

// The tuning count the receiver starts at in its start band: 6060 kHz, 6075 kHz on the
// readout with the start offset.
inline constexpr int StartTuningCount = 1212;

// "6075 kHz", "145,5 kHz": plain decimal, no exponent, no grouping, the given decimal
// separator ("." when empty) only where there is a fraction, then " kHz".
std::string FormatReadout(double kHz, const std::string& decimalSeparator);

}  // namespace varnox
