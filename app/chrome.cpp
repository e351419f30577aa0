/*
 * Chooses the window's colours and paints the status bar and the tab control in them. Both install
 * functions attach the same subclass procedure template to a control, with a heap object that
 * holds a look callback, a test and a paint function. On each paint message the procedure asks for
 * the current look and either paints with it or leaves the message to the control, so a change of
 * theme needs a repaint but no new installation. The start-up stores its dark theme decision in
 * one atomic switch, which DarkThemeSwitchedOn reads.
 */
#include "app/chrome.h"

#include <commctrl.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <vector>

#include "platform/win32/handles.h"
#include "settings/settings_catalogue.h"
#include "settings/settings_store.h"

namespace app {
namespace {

// A subclass is known by its procedure and this id together, and removal at WM_NCDESTROY must name
// the same pair.
constexpr UINT_PTR kStatusBarSubclass = 0x4B53;

// DWMWA_USE_IMMERSIVE_DARK_MODE: 20 from Windows 10 20H1 on, 19 before.
constexpr DWORD kDarkTitleBarAttribute = 20;
constexpr DWORD kDarkTitleBarAttributeBefore20H1 = 19;

// Integer interpolation that gives exactly `to` when step equals steps: from 60 to 32, step 7 of
// 14 is 60 - 196 / 14 = 46. The max avoids a division by zero for a gradient one line high.
int Mix(int from, int to, int step, int steps) { return from + (to - from) * step / std::max(steps, 1); }

std::wstring PartText(HWND statusBar, int part) {
    const LRESULT info = SendMessageW(statusBar, SB_GETTEXTLENGTHW, part, 0);
    // The low word of the answer is the length without the terminator, hence the extra character;
    // the high word holds the drawing type.
    std::vector<wchar_t> text(static_cast<std::size_t>(LOWORD(info)) + 1, L'\0');
    SendMessageW(statusBar, SB_GETTEXTW, part, reinterpret_cast<LPARAM>(text.data()));
    return std::wstring(text.data());
}

void PaintStatusBar(HWND statusBar, HDC dc, const StatusBarLook& look) {
    RECT client{};
    GetClientRect(statusBar, &client);
    const Palette& palette = look.palette;
    if (look.gradient) {
        PaintVerticalGradient(dc, client, palette.gradientTop, palette.gradientBottom);
    } else {
        // Equal ends make PaintVerticalGradient do a single plain fill.
        PaintVerticalGradient(dc, client, palette.face, palette.face);
    }
    RECT part{};
    if (SendMessageW(statusBar, SB_GETRECT, 0, reinterpret_cast<LPARAM>(&part))) {
        const std::wstring text = PartText(statusBar, 0);
        const auto font = reinterpret_cast<HFONT>(SendMessageW(statusBar, WM_GETFONT, 0, 0));
        // A control without a font of its own answers null, and the text is then drawn in the font
        // the DC already has.
        const HGDIOBJ oldFont = font ? SelectObject(dc, font) : nullptr;
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, palette.text);
        part.left += 4;
        DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &part,
                  DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS);
        if (oldFont) SelectObject(dc, oldFont);
    }
    // DrawFrameControl draws in the system's colours and knows nothing of the palette, so the dark
    // look goes without a grip.
    if ((GetWindowLongPtrW(statusBar, GWL_STYLE) & SBARS_SIZEGRIP) && !palette.dark) {
        const int size = GetSystemMetrics(SM_CXVSCROLL);
        RECT grip{client.right - size, client.bottom - size, client.right, client.bottom};
        DrawFrameControl(dc, &grip, DFC_SCROLL, DFCS_SCROLLSIZEGRIP);
    }
}

// A control painted by us while its current look asks for it; otherwise it paints itself.
template <typename Look>
struct OwnPainting {
    // Called anew for each message that needs it, so the answer may change while the control
    // lives.
    std::function<Look()> look;
    bool (*active)(const Look&);
    void (*paint)(HWND, HDC, const Look&);
};

// The data pointer is the OwnPainting object that InstallOwnPainting handed over; this procedure
// owns it until WM_NCDESTROY.
template <typename Look>
LRESULT CALLBACK OwnPaintingProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR id,
                                      DWORD_PTR data) {
    auto* painting = reinterpret_cast<OwnPainting<Look>*>(data);
    switch (message) {
        case WM_ERASEBKGND:
            // TRUE says the background is done: the paint functions fill the whole client area,
            // and erasing first would flicker.
            if (painting->active(painting->look())) return TRUE;
            break;
        case WM_PAINT: {
            // One copy serves both the test and the painting, so the two cannot disagree within a
            // message.
            const Look look = painting->look();
            if (painting->active(look)) {
                PAINTSTRUCT paint{};
                // BeginPaint also validates the update region; returning 0 without it would make
                // WM_PAINT come back again and again.
                const HDC dc = BeginPaint(window, &paint);
                if (dc) painting->paint(window, dc, look);
                EndPaint(window, &paint);
                return 0;
            }
            break;
        }
        case WM_PRINTCLIENT: {
            const Look look = painting->look();
            if (painting->active(look)) {
                // The caller supplies the DC in wParam, so there is no BeginPaint here and the DC
                // is not released.
                painting->paint(window, reinterpret_cast<HDC>(wParam), look);
                return 0;
            }
            break;
        }
        case WM_NCDESTROY:
            // WM_NCDESTROY is the last message a window gets, so the object can be deleted here;
            // the DefSubclassProc call after the switch no longer uses it.
            RemoveWindowSubclass(window, OwnPaintingProcedure<Look>, id);
            delete painting;
            break;
        default:
            break;
    }
    return DefSubclassProc(window, message, wParam, lParam);
}

template <typename Look>
bool InstallOwnPainting(HWND window, UINT_PTR id, std::function<Look()> look, bool (*active)(const Look&),
                        void (*paint)(HWND, HDC, const Look&)) {
    auto painting = std::make_unique<OwnPainting<Look>>(OwnPainting<Look>{std::move(look), active, paint});
    // Until this succeeds the unique_ptr keeps ownership, so a failure frees the object and leaves
    // the control painting itself.
    if (!SetWindowSubclass(window, OwnPaintingProcedure<Look>, id, reinterpret_cast<DWORD_PTR>(painting.get()))) {
        return false;
    }
    painting.release();  // deleted with the window (WM_NCDESTROY)
    return true;
}

constexpr UINT_PTR kTabSubclass = 0x4B54;

void FrameRectangle(HDC dc, const RECT& rect, COLORREF colour) {
    const platform::GdiObject<HBRUSH> brush(CreateSolidBrush(colour));
    if (!brush) return;
    FrameRect(dc, &rect, brush.get());
}

void PaintTabs(HWND tabs, HDC dc, const Palette& palette) {
    RECT client{};
    GetClientRect(tabs, &client);
    PaintVerticalGradient(dc, client, palette.face, palette.face);
    const COLORREF edge = palette.gradientTop;
    RECT page = client;
    // With FALSE the message turns the control's rectangle into the display area inside it.
    // Growing that by 2 pixels puts the frame just around the page: a left edge of 4 becomes 2, a
    // right edge of 200 becomes 202.
    SendMessageW(tabs, TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&page));
    InflateRect(&page, 2, 2);
    FrameRectangle(dc, page, edge);

    const auto font = reinterpret_cast<HFONT>(SendMessageW(tabs, WM_GETFONT, 0, 0));
    const HGDIOBJ oldFont = font ? SelectObject(dc, font) : nullptr;
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, palette.text);
    const int count = static_cast<int>(SendMessageW(tabs, TCM_GETITEMCOUNT, 0, 0));
    // The answer is -1 when no tab is selected, which matches no index, so no tab gets the
    // gradient.
    const int selected = static_cast<int>(SendMessageW(tabs, TCM_GETCURSEL, 0, 0));
    for (int tab = 0; tab < count; ++tab) {
        RECT item{};
        if (!SendMessageW(tabs, TCM_GETITEMRECT, tab, reinterpret_cast<LPARAM>(&item))) continue;
        if (tab == selected) {
            // The gradient ends in the face colour, so the selected tab runs into the page below
            // it.
            PaintVerticalGradient(dc, item, palette.gradientTop, palette.face);
        }
        FrameRectangle(dc, item, edge);
        wchar_t text[128] = {};
        TCITEMW info{};
        info.mask = TCIF_TEXT;
        info.pszText = text;
        // The size counts the terminator, so a label is cut after 127 characters.
        info.cchTextMax = 128;
        SendMessageW(tabs, TCM_GETITEMW, tab, reinterpret_cast<LPARAM>(&info));
        DrawTextW(dc, text, -1, &item, DT_SINGLELINE | DT_CENTER | DT_VCENTER | DT_NOPREFIX);
    }
    if (oldFont) SelectObject(dc, oldFont);
}

}  // namespace

bool InstallTabPainting(HWND tabs, std::function<Palette()> palette) {
    return InstallOwnPainting<Palette>(
        tabs, kTabSubclass, std::move(palette), [](const Palette& look) { return look.dark; }, PaintTabs);
}

// The system colours are read at the time of the call, so a palette kept across a change of colour
// scheme has to be made again.
Palette LightPalette() {
    Palette palette;
    palette.face = GetSysColor(COLOR_BTNFACE);
    palette.text = GetSysColor(COLOR_BTNTEXT);
    palette.window = GetSysColor(COLOR_WINDOW);
    palette.windowText = GetSysColor(COLOR_WINDOWTEXT);
    palette.gradientTop = GradientTopColour();
    palette.gradientBottom = GradientBottomColour();
    return palette;
}

Palette DarkPalette() {
    Palette palette;
    palette.dark = true;
    palette.face = RGB(32, 32, 32);
    palette.text = RGB(230, 230, 230);
    palette.window = RGB(25, 25, 25);
    palette.windowText = RGB(235, 235, 235);
    palette.gradientTop = RGB(60, 60, 60);
    // The same value as the face, so the gradient fades into the surface around it, as in the
    // light palette.
    palette.gradientBottom = RGB(32, 32, 32);
    return palette;
}

namespace {

// -1 until the start-up prepared the chrome, then 0 or 1.
std::atomic<int> darkThemeSwitch{-1};

}  // namespace

void PrepareInterfaceChrome(int disableDarkTheme, bool dpiAware) {
    // Examples: setting 0 with DPI awareness stores 1; setting 0 without it, or setting 1 with it,
    // stores 0.
    darkThemeSwitch.store(disableDarkTheme == 0 && dpiAware ? 1 : 0);
}

bool DarkThemeSwitchedOn() {
    const int prepared = darkThemeSwitch.load();
    if (prepared >= 0) return prepared == 1;
    return settings::ReadProgramInt(settings::kDisableDarkThemeKey, settings::kDisableDarkThemeDefault) == 0;
}

bool DarkThemeWanted(bool systemOffersDarkMode, bool systemAppsUseDark, int disableDarkTheme) {
    return systemOffersDarkMode && systemAppsUseDark && disableDarkTheme == 0;
}

void UseDarkTitleBar(HWND window, bool dark) {
    const platform::ModuleHandle library(LoadLibraryW(L"dwmapi.dll"));
    const HMODULE dwm = library.get();
    if (!dwm) return;
    using SetAttribute = HRESULT(WINAPI*)(HWND, DWORD, LPCVOID, DWORD);
    const auto setAttribute =
        reinterpret_cast<SetAttribute>(reinterpret_cast<void*>(GetProcAddress(dwm, "DwmSetWindowAttribute")));
    if (setAttribute) {
        const BOOL value = dark ? TRUE : FALSE;
        // The current attribute number is tried first; a system that rejects it gets the older
        // one, whose result is ignored because the title bar then simply stays as it is.
        if (FAILED(setAttribute(window, kDarkTitleBarAttribute, &value, sizeof(value)))) {
            setAttribute(window, kDarkTitleBarAttributeBefore20H1, &value, sizeof(value));
        }
    }
}

COLORREF GradientTopColour() {
    // The division drops the remainder: a channel of 240 becomes 495 / 2 = 247, while 255 stays
    // 255.
    const COLORREF face = GetSysColor(COLOR_BTNFACE);
    // Half-way to white.
    return RGB((GetRValue(face) + 255) / 2, (GetGValue(face) + 255) / 2, (GetBValue(face) + 255) / 2);
}

COLORREF GradientBottomColour() { return GetSysColor(COLOR_BTNFACE); }

void PaintVerticalGradient(HDC dc, const RECT& rect, COLORREF top, COLORREF bottom) {
    // The DC's own brush takes each line's colour, so no brush is made per line.
    const auto brush = static_cast<HBRUSH>(GetStockObject(DC_BRUSH));
    // The brush colour is part of the DC's state, so the old one is kept and put back for the
    // caller.
    const COLORREF previous = SetDCBrushColor(dc, top);
    if (top == bottom) {
        FillRect(dc, &rect, brush);
    } else {
        const int height = rect.bottom - rect.top;
        for (int line = 0; line < height; ++line) {
            SetDCBrushColor(dc, RGB(Mix(GetRValue(top), GetRValue(bottom), line, height - 1),
                                    Mix(GetGValue(top), GetGValue(bottom), line, height - 1),
                                    Mix(GetBValue(top), GetBValue(bottom), line, height - 1)));
            const RECT row{rect.left, rect.top + line, rect.right, rect.top + line + 1};
            FillRect(dc, &row, brush);
        }
    }
    SetDCBrushColor(dc, previous);
}

bool SoftPaintSetting() { return settings::ReadProgramInt(settings::kSoftPaintKey, settings::kSoftPaintDefault) != 0; }

// The gradient flag has no effect by itself: while ownPainting is false the control handles its
// own messages.
bool InstallStatusBarPainting(HWND statusBar, std::function<StatusBarLook()> look) {
    return InstallOwnPainting<StatusBarLook>(
        statusBar, kStatusBarSubclass, std::move(look),
        [](const StatusBarLook& current) { return current.ownPainting; }, PaintStatusBar);
}

}  // namespace app
