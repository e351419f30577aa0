#pragma once

#include <windows.h>

#include <functional>
#include <string>

// The painted parts of the main window around its controls: the gradient of the tool-bar band
// and of the status bar ("soft_paint"), and the status bar's own painting while it is on.
namespace app {

// The colours the window paints with: the system's, or the dark theme's.
struct Palette {
    bool dark = false;
    COLORREF face = 0;         // dialog and bar background
    COLORREF text = 0;         // text on the face
    COLORREF window = 0;       // list background
    COLORREF windowText = 0;   // list text
    COLORREF gradientTop = 0;  // a lighter shade of the face at the top of a gradient
    COLORREF gradientBottom = 0;
};
Palette LightPalette();
Palette DarkPalette();

// The start-up's switch of the interface chrome: the dark theme may be used only when
// "disable_dark_theme" is 0 and the process could be made DPI-aware.
void PrepareInterfaceChrome(int disableDarkTheme, bool dpiAware);
// The switch as prepared; before PrepareInterfaceChrome ran (the tests), "disable_dark_theme" is 0.
bool DarkThemeSwitchedOn();

// The dark theme is used where the system offers a dark mode, the user chose it for programs, and
// "disable_dark_theme" is 0.
bool DarkThemeWanted(bool systemOffersDarkMode, bool systemAppsUseDark, int disableDarkTheme);

// Asks the window manager for a dark (or the normal) title bar; nothing where it has no such
// attribute.
void UseDarkTitleBar(HWND window, bool dark);

// The two ends of the light palette's gradient: a lighter shade of the face colour at the top, the
// face colour itself at the bottom.
COLORREF GradientTopColour();
COLORREF GradientBottomColour();

// Fills rect from top to bottom with the colours between top and bottom, one line at a time.
void PaintVerticalGradient(HDC dc, const RECT& rect, COLORREF top, COLORREF bottom);

// "soft_paint" of section "Program": true unless it is 0.
bool SoftPaintSetting();

// How the status bar is painted now: nothing (it paints as it always does), or in the palette's
// colours, with or without the gradient.
struct StatusBarLook {
    bool ownPainting = false;
    bool gradient = false;
    Palette palette;
};

// Paints the status bar itself while look() asks for it: the background, the text of its first
// part and the size grip. Also answers WM_PRINTCLIENT the same way. look must stay callable while
// the status bar exists.
bool InstallStatusBarPainting(HWND statusBar, std::function<StatusBarLook()> look);

// Paints the tab control itself while palette().dark: the tabs and the page frame in the
// palette's colours (the system draws tabs only in its light colours). Otherwise the tab control
// paints as it always does. palette must stay callable while the tab control exists.
bool InstallTabPainting(HWND tabs, std::function<Palette()> palette);

}  // namespace app
