/*
 * Checks ChooseListMode against the four listed modes and against values outside them.
 */
#include "imaging/list_mode.h"

#include <gtest/gtest.h>

namespace {

using imaging::ChooseListMode;
using imaging::ListViewStyle;

TEST(ChooseListMode, TheFourModes) {
    struct Case {
        int mode;
        ListViewStyle style;
        int cellSize;
        int command;
    };
    // Written out rather than read from kListModes, so an accidental change to a size or command
    // id there fails the test.
    const Case cases[] = {
        {0, ListViewStyle::kDetails, 16, 32900},
        {1, ListViewStyle::kIcons, 128, 32901},
        {2, ListViewStyle::kIcons, 256, 32903},
        {3, ListViewStyle::kIcons, 512, 32904},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        const auto choice = ChooseListMode(c.mode);
        EXPECT_EQ(choice.style, c.style);
        // An empty optional never equals an int, so this also fails when no size is given.
        EXPECT_EQ(choice.cellSize, c.cellSize);
        EXPECT_EQ(choice.viewCommand, c.command);
    }
}

TEST(ChooseListMode, OtherValuesGiveIconsAtTheCurrentSize) {
    // 4 and -1 sit just outside the listed range.
    for (int mode : {7, 4, -1, 1000}) {
        SCOPED_TRACE(mode);
        const auto choice = ChooseListMode(mode);
        EXPECT_EQ(choice.style, ListViewStyle::kIcons);
        EXPECT_FALSE(choice.cellSize.has_value());
        EXPECT_FALSE(choice.viewCommand.has_value());
    }
}

}  // namespace
