// The spectrum's level scale: the reference level at the top, the range below it, the rows levels fall on and the levels the grid marks.
#pragma once

#include <string>
#include <vector>

namespace varnox {

// What a listener may set. A carrier at full scale reads 0 dBFS in its bin and a sound
// card's noise lies some 120 to 140 dB below, so a reference up to +10 dBFS leaves room
// above a clipping input, and a range of 150 dB reaches the spectrum's floor from there.
inline constexpr int MinReferenceDbfs = -130;
inline constexpr int MaxReferenceDbfs = 10;
inline constexpr int MinRangeDb = 20;
inline constexpr int MaxRangeDb = 150;

struct DbScale {
    int referenceDbfs = -10;
    int rangeDb = 120;

    int BottomDbfs() const { return referenceDbfs - rangeDb; }
    // The row of a level in a picture `height` rows tall: the reference on the first row,
    // the bottom on the last; a level outside (or no number) on the nearer edge.
    int RowAt(float dbfs, int height) const;
};

// Both brought inside the limits above.
DbScale ClampedScale(int referenceDbfs, int rangeDb);

// The levels the grid marks, from the top down: every 10 dB, or every 20 or 50 dB where
// 10 would put two labels closer than `minSpacing` rows, so that they stay readable.
std::vector<int> DbMarks(const DbScale& scale, int height, int minSpacing);

// "−20", with a minus sign rather than a hyphen, as the rest of the window writes levels.
std::string DbLabel(int dbfs);

}  // namespace varnox
