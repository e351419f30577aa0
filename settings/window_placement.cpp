/*
 * Turns a window's placement into one line of text, reads such a line back as position and size,
 * and works out how far a window must move to stay reachable. The functions are pure: the caller
 * supplies the rectangles and applies the results. Coordinates are edges in the text but become a
 * position with width and height on restoring.
 */
#include "settings/window_placement.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "platform/utf.h"
#include "settings/settings_store.h"

namespace settings {
namespace {

// Stored rectangles are untrusted: differences are taken in 64 bits and cut to an int.
int ToInt(std::int64_t value) { return static_cast<int>(std::clamp<std::int64_t>(value, INT_MIN, INT_MAX)); }

// The views point into the caller's text, which must outlive them. Empty text yields one empty
// field.
std::vector<std::u16string_view> SplitFields(std::u16string_view text) {
    std::vector<std::u16string_view> fields;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = text.find(u';', start);
        fields.push_back(
            text.substr(start, end == std::u16string_view::npos ? std::u16string_view::npos : end - start));
        // Stopping at five leaves the "x,y,w,h,SW" tail unsplit.
        if (end == std::u16string_view::npos || fields.size() == 5) break;
        start = end + 1;
    }
    return fields;
}

}  // namespace

std::u16string SavePlacementText(const PlacementSnapshot& snapshot) {
    Rect rect = snapshot.placementRead ? snapshot.normalRect : snapshot.windowRect;
    const int show = snapshot.placementRead ? snapshot.showCommand : 0;
    if (show == kShowNormal) rect = snapshot.windowRect;
    char text[96];
    // Five numbers of up to 11 characters, five semicolons, the 10-character tail and the
    // terminator need at most 71 bytes.
    std::snprintf(text, sizeof text, "%d;%d;%d;%d;%d;x,y,w,h,SW", rect.left, rect.top, rect.right, rect.bottom, show);
    return platform::AsciiToUtf16(text);
}

std::optional<RestoredPlacement> RestorePlacementFrom(std::u16string_view text, const Rect& defaultRect) {
    if (text.size() <= 8) return std::nullopt;
    int values[5] = {defaultRect.left, defaultRect.top, defaultRect.right, defaultRect.bottom, 0};
    const std::vector<std::u16string_view> fields = SplitFields(text);
    // Only absent fields keep the default. An empty field that is present is still parsed, so
    // "12px;;300;200;2" gives top 0.
    for (std::size_t i = 0; i < fields.size() && i < 5; ++i) values[i] = WtoiValue(fields[i]);
    RestoredPlacement placement;
    placement.x = values[0];
    placement.y = values[1];
    placement.width = ToInt(std::int64_t{values[2]} - values[0]);
    placement.height = ToInt(std::int64_t{values[3]} - values[1]);
    // Any other command, such as 2 for a minimised window, restores unmaximised.
    placement.maximize = values[4] == kShowMaximized;
    return placement;
}

std::optional<Point> KeepOnScreen(const Rect& normalRect, const ScreenArea& virtualScreen) {
    const std::int64_t width = std::int64_t{normalRect.right} - normalRect.left;
    const std::int64_t height = std::int64_t{normalRect.bottom} - normalRect.top;
    // The screen is widened by half a window on each side. For a width of 800 on a screen from 0
    // to 1920 this gives -400 to 2320, so x may run from -400 to 1520.
    const std::int64_t areaLeft = std::int64_t{virtualScreen.left} - width / 2;
    const std::int64_t areaRight = std::int64_t{virtualScreen.left} + virtualScreen.width + width / 2;
    const std::int64_t areaTop = std::int64_t{virtualScreen.top} - height / 2;
    const std::int64_t areaBottom = std::int64_t{virtualScreen.top} + virtualScreen.height + height / 2;

    std::int64_t x = normalRect.left;
    if (x < areaLeft) x = areaLeft;
    if (x + width > areaRight) x = areaRight - width;
    std::int64_t y = normalRect.top;
    if (y < areaTop) y = areaTop;
    if (y + height > areaBottom) y = areaBottom - height;

    // An unchanged corner means no move, so the caller can leave the window alone.
    if (x == normalRect.left && y == normalRect.top) return std::nullopt;
    return Point{ToInt(x), ToInt(y)};
}

}  // namespace settings
