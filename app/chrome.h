#pragma once

#include <windows.h>

#include <functional>
#include <string>

// The painted parts of the main window around its controls: the gradient of the tool-bar band
// and of the status bar ("soft_paint"), and the status bar's own painting while it is on.
namespace app {

// The two ends of the gradient: a lighter shade of the face colour at the top, the face colour
// itself at the bottom.
COLORREF GradientTopColour();
COLORREF GradientBottomColour();

// Fills rect from top to bottom with the colours between top and bottom, one line at a time.
void PaintVerticalGradient(HDC dc, const RECT& rect, COLORREF top, COLORREF bottom);

// "soft_paint" of section "Program": true unless it is 0.
bool SoftPaintSetting();

// Paints the status bar itself while enabled() holds: the gradient, the text of its first part
// and the size grip; otherwise the status bar paints as it always does. Also answers
// WM_PRINTCLIENT the same way. enabled must stay callable while the status bar exists.
bool InstallStatusBarPainting(HWND statusBar, std::function<bool()> enabled);

}  // namespace app
