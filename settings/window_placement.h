#pragma once

#include <optional>
#include <string>
#include <string_view>

// The arithmetic of the main window's placement ("WinRC" in section "Program"): the text saved at
// exit, the rectangle restored at the first show and the pull back onto the desktop. The window
// calls themselves sit with the main dialog.
namespace settings {

struct Rect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    bool operator==(const Rect&) const = default;
};

struct Point {
    int x = 0;
    int y = 0;
    bool operator==(const Point&) const = default;
};

// Show commands of a window placement.
inline constexpr int kShowNormal = 1;
inline constexpr int kShowMaximized = 3;

// What the window reports when it closes.
struct PlacementSnapshot {
    Rect windowRect;             // the window rectangle
    bool placementRead = false;  // whether the window placement could be read; then:
    Rect normalRect;             //   its normal (restored) rectangle
    int showCommand = 0;         //   and its show command
};

// "left;top;right;bottom;show;x,y,w,h,SW" of the normal rectangle, or of the window rectangle when
// the window shows normally or its placement could not be read (show command 0 then).
std::u16string SavePlacementText(const PlacementSnapshot& snapshot);

struct RestoredPlacement {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool maximize = false;
    bool operator==(const RestoredPlacement&) const = default;
};

// The position and size a stored text asks for; the fields after the first missing one keep the
// default rectangle. Nothing for a text of 8 characters or fewer. Sizes that do not fit an int are
// cut to it.
std::optional<RestoredPlacement> RestorePlacementFrom(std::u16string_view text, const Rect& defaultRect);

// The virtual screen: origin and size.
struct ScreenArea {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
};

// Where the window must move so that no more than half of it (of its normal rectangle's width and
// height, each half truncated) lies outside the virtual screen; nothing when it may stay.
std::optional<Point> KeepOnScreen(const Rect& normalRect, const ScreenArea& virtualScreen);

}  // namespace settings
