#include "imaging/cell_fit.h"

#include <gtest/gtest.h>

namespace {

using imaging::CellPlacement;
using imaging::FitIntoCell;

TEST(FitIntoCell, CentresKeepsAspectAndFillsOneSide) {
    struct Case {
        int width, height, cell;
        CellPlacement expected;
    };
    const Case cases[] = {
        // scale 0.128 in single precision, every value truncated
        {1000, 100, 128, {0, 57, 128, 12}},
        {100, 1000, 128, {57, 0, 12, 128}},
        // small pictures are enlarged to fill the cell
        {16, 16, 256, {0, 0, 256, 256}},
        {8, 4, 16, {0, 4, 16, 8}},
        {300, 400, 512, {64, 0, 384, 512}},
        {3, 1, 512, {0, 170, 512, 170}},
        // the details view's 16-pixel cell
        {640, 480, 16, {0, 2, 16, 12}},
        {1, 1, 16, {0, 0, 16, 16}},
        // a square picture takes the "otherwise" branch: no offset on either side
        {512, 512, 128, {0, 0, 128, 128}},
        // a picture far wider than high keeps at least no negative size
        {100000, 1, 128, {0, 63, 128, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " in " << c.cell);
        const auto placement = FitIntoCell(c.width, c.height, c.cell);
        ASSERT_TRUE(placement.has_value());
        EXPECT_EQ(placement->x, c.expected.x);
        EXPECT_EQ(placement->y, c.expected.y);
        EXPECT_EQ(placement->width, c.expected.width);
        EXPECT_EQ(placement->height, c.expected.height);
        EXPECT_LE(placement->x + placement->width, c.cell);
        EXPECT_LE(placement->y + placement->height, c.cell);
    }
}

TEST(FitIntoCell, NothingWithoutArea) {
    const int sizes[][3] = {{0, 10, 128}, {10, 0, 128}, {-5, 10, 128}, {10, 10, 0}, {10, 10, -16}};
    for (const auto& size : sizes) {
        SCOPED_TRACE(testing::Message() << size[0] << "x" << size[1] << " in " << size[2]);
        EXPECT_FALSE(FitIntoCell(size[0], size[1], size[2]).has_value());
    }
}

}  // namespace
