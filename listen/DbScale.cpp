#include "listen/DbScale.h"

#include <algorithm>
#include <cmath>

namespace varnox {

int DbScale::RowAt(float dbfs, int height) const
{
    const int last = std::max(0, height - 1);
    // A NaN compares false both ways: it goes to the bottom with the floor.
    if (!(dbfs > static_cast<float>(BottomDbfs())))
        return last;
    const double row = (referenceDbfs - static_cast<double>(dbfs)) * last / rangeDb;
    return row <= 0 ? 0 : static_cast<int>(std::min<double>(last, std::lround(row)));
}

DbScale ClampedScale(int referenceDbfs, int rangeDb)
{
    return {std::clamp(referenceDbfs, MinReferenceDbfs, MaxReferenceDbfs), std::clamp(rangeDb, MinRangeDb, MaxRangeDb)};
}

std::vector<int> DbMarks(const DbScale& scale, int height, int minSpacing)
{
    const double rowsPerDb = std::max(0, height - 1) / static_cast<double>(scale.rangeDb);
    int step = 50;
    for (int each : {10, 20})
        if (each * rowsPerDb >= minSpacing) {
            step = each;
            break;
        }
    std::vector<int> marks;
    // The highest multiple of the step at or below the reference (levels are negative:
    // integer division would round towards zero, up).
    int level = static_cast<int>(std::floor(scale.referenceDbfs / static_cast<double>(step))) * step;
    for (; level >= scale.BottomDbfs(); level -= step)
        marks.push_back(level);
    return marks;
}

std::string DbLabel(int dbfs)
{
    const std::string digits = std::to_string(std::abs(dbfs));
    return dbfs < 0 ? "\u2212" + digits : digits;
}

}  // namespace varnox
