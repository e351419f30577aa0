/*
 * Checks the placement arithmetic with tables of literal rectangles and texts; no window is
 * created. Saving and restoring are tested apart and then chained, so that a change to the text
 * format on one side only shows up. The screen cases sit on and just past the permitted limits,
 * where a wrong comparison or rounding would first be seen.
 */
#include "settings/window_placement.h"

#include <gtest/gtest.h>

#include <climits>

#include "platform/utf.h"

namespace {

using settings::PlacementSnapshot;
using settings::Point;
using settings::Rect;
using settings::RestoredPlacement;
using settings::ScreenArea;

// The two rectangles differ in every edge, so a text built from the wrong one cannot match. The
// unreadable case passes show command 3 and expects 0, which proves that the command is ignored
// along with the normal rectangle.
TEST(WindowPlacement, SavesTheRestoredRectangleAndShowCommand) {
    const Rect window{10, 20, 1010, 720};
    const Rect normal{100, 200, 900, 800};
    struct Case {
        const char* name;
        PlacementSnapshot snapshot;
        std::u16string_view text;
    };
    const Case cases[] = {
        {"maximised", {window, true, normal, 3}, u"100;200;900;800;3;x,y,w,h,SW"},
        {"minimised", {window, true, normal, 2}, u"100;200;900;800;2;x,y,w,h,SW"},
        {"normal: the window rectangle", {window, true, normal, 1}, u"10;20;1010;720;1;x,y,w,h,SW"},
        {"placement unreadable", {window, false, normal, 3}, u"10;20;1010;720;0;x,y,w,h,SW"},
        {"negative edges",
         {{-1920, -8, -100, 1000}, true, {-1920, -8, -100, 1000}, 3},
         u"-1920;-8;-100;1000;3;x,y,w,h,SW"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(settings::SavePlacementText(c.snapshot), c.text);
    }
}

TEST(WindowPlacement, MaximisedWindowRoundTrips) {
    const std::u16string text = settings::SavePlacementText({{0, 0, 1920, 1080}, true, {120, 80, 1020, 780}, 3});
    // The default rectangle shares no size with the stored one, so falling back to it would fail
    // the test. The width comes from 1020 - 120 and the height from 780 - 80.
    const auto restored = settings::RestorePlacementFrom(text, Rect{0, 0, 640, 480});
    // Stops here on an empty result, because the next line dereferences it.
    ASSERT_TRUE(restored.has_value());
    EXPECT_EQ(*restored, (RestoredPlacement{120, 80, 900, 700, true}));
}

// With only "1000;2000" stored, the default's right 850 and bottom 660 remain, so the sizes become
// 850 - 1000 = -150 and 660 - 2000 = -1340. In the last case the true width is 4294967295, which
// is cut to INT_MAX.
TEST(WindowPlacement, RestoresTheFieldsThatAreThere) {
    const Rect fallback{50, 60, 850, 660};
    struct Case {
        std::u16string_view text;
        std::optional<RestoredPlacement> placement;
    };
    const Case cases[] = {
        {u"", std::nullopt},
        {u"1;2;3;4;", std::nullopt},                                        // 8 characters or fewer: ignored
        {u"1000;2000", RestoredPlacement{1000, 2000, -150, -1340, false}},  // right and bottom stay
        {u"10;20;30;40", RestoredPlacement{10, 20, 20, 20, false}},         // no show command: not maximised
        {u"10;20;30;40;3", RestoredPlacement{10, 20, 20, 20, true}},
        {u"10;20;30;40;1;x,y,w,h,SW", RestoredPlacement{10, 20, 20, 20, false}},
        {u"abc;def;ghi;jkl;3", RestoredPlacement{0, 0, 0, 0, true}},  // non-numbers read as 0
        {u"12px;;300;200;2", RestoredPlacement{12, 0, 288, 200, false}},
        {u"-2147483648;0;2147483647;10;1", RestoredPlacement{INT_MIN, 0, INT_MAX, 10, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(platform::Utf16ToUtf8(c.text));
        EXPECT_EQ(settings::RestorePlacementFrom(c.text, fallback), c.placement);
    }
}

// An 800 by 600 window on the single screen may reach right to 2320 and down to 1380. Left 1520
// therefore stays, while 1521 is pulled back by one; the window from the missing monitor lands at
// 2320 - 800 and 1380 - 600. The window of odd width 101 has a half of 50, so its left edge stops
// at -50.
TEST(WindowPlacement, KeepOnScreenLetsAtMostHalfTheWindowHangOutside) {
    const ScreenArea single{0, 0, 1920, 1080};
    // The negative origin moves the left limit to -1920 - 400 = -2320.
    const ScreenArea twoMonitors{-1920, 0, 3840, 1080};  // a second monitor left of the main one
    struct Case {
        const char* name;
        Rect window;
        ScreenArea screen;
        std::optional<Point> moved;
    };
    const Case cases[] = {
        {"inside", {100, 100, 900, 700}, single, std::nullopt},
        {"half out on the right", {1520, 100, 2320, 700}, single, std::nullopt},
        {"more than half out on the right", {1521, 100, 2321, 700}, single, Point{1520, 100}},
        {"half out at the top", {100, -300, 900, 300}, single, std::nullopt},
        {"above the screen", {100, -301, 900, 299}, single, Point{100, -300}},
        {"on a monitor that is gone", {4000, 2000, 4800, 2600}, single, Point{1520, 780}},
        {"far left", {-5000, 100, -4200, 700}, single, Point{-400, 100}},
        {"on the left monitor", {-1800, 100, -1000, 700}, twoMonitors, std::nullopt},
        {"left of the left monitor", {-3000, 100, -2200, 700}, twoMonitors, Point{-2320, 100}},
        {"odd size: halves truncated", {-52, 0, 49, 100}, single, Point{-50, 0}},
        {"huge numbers", {INT_MIN, INT_MIN, INT_MIN + 800, INT_MIN + 600}, single, Point{-400, -300}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(settings::KeepOnScreen(c.window, c.screen), c.moved);
    }
}

}  // namespace
