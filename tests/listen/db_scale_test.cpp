// The spectrum's level scale: where levels fall and which ones the grid labels.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "listen/DbScale.h"

namespace varnox {
namespace {

TEST(DbScale, LabelsEveryTenDecibelsUnlessTheyWouldCrowd)
{
    const struct {
        int reference;
        int range;
        int height;
        std::vector<int> marks;
    } cases[] = {
        // The view's spectrum at its first size: 3.3 rows a dB.
        {-10, 120, 400, {-10, -20, -30, -40, -50, -60, -70, -80, -90, -100, -110, -120, -130}},
        // A reference off the tens: the marks stay on round levels, none above the top.
        {-15, 60, 300, {-20, -30, -40, -50, -60, -70}},
        {-7, 30, 300, {-10, -20, -30}},
        {10, 20, 100, {10, 0, -10}},
        // 150 dB in 200 rows: 10 dB would be 13 rows, closer than a label's 16.
        {0, 150, 200, {0, -20, -40, -60, -80, -100, -120, -140}},
        // 120 dB in 60 rows: even 20 dB would crowd.
        {-10, 120, 60, {-50, -100}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.reference << " dBFS, " << c.range << " dB in " << c.height << " rows");
        const DbScale scale{c.reference, c.range};
        EXPECT_EQ(DbMarks(scale, c.height, 16), c.marks);
        // Each mark on a row of its own, from the top down, at least a label apart.
        for (std::size_t i = 1; i < c.marks.size(); ++i)
            EXPECT_GE(scale.RowAt(static_cast<float>(c.marks[i]), c.height) -
                          scale.RowAt(static_cast<float>(c.marks[i - 1]), c.height),
                      16);
    }
}

TEST(DbScale, LevelsFallOnTheirRowsAndOutsideOnTheEdges)
{
    const DbScale scale{-10, 120};
    const struct {
        float dbfs;
        int row;
    } cases[] = {
        {-10, 0}, {-130, 400}, {-70, 200}, {-40, 100},
        {5, 0}, {-150, 400}, {std::numeric_limits<float>::quiet_NaN(), 400},
        {-std::numeric_limits<float>::infinity(), 400}, {std::numeric_limits<float>::infinity(), 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(scale.RowAt(c.dbfs, 401), c.row) << c.dbfs;
    EXPECT_EQ(DbLabel(-20), "\u221220");
    EXPECT_EQ(DbLabel(0), "0");
    EXPECT_EQ(DbLabel(10), "10");
    // What a listener cannot set is brought inside.
    const DbScale clamped = ClampedScale(500, 0);
    EXPECT_EQ(clamped.referenceDbfs, MaxReferenceDbfs);
    EXPECT_EQ(clamped.rangeDb, MinRangeDb);
}

}  // namespace
}  // namespace varnox
