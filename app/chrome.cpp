#include "app/chrome.h"

#include <commctrl.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "settings/settings_catalogue.h"
#include "settings/settings_store.h"

namespace app {
namespace {

constexpr UINT_PTR kStatusBarSubclass = 0x4B53;

struct StatusBarPainting {
    std::function<bool()> enabled;
};

int Mix(int from, int to, int step, int steps) { return from + (to - from) * step / std::max(steps, 1); }

std::wstring PartText(HWND statusBar, int part) {
    const LRESULT info = SendMessageW(statusBar, SB_GETTEXTLENGTHW, part, 0);
    std::vector<wchar_t> text(static_cast<std::size_t>(LOWORD(info)) + 1, L'\0');
    SendMessageW(statusBar, SB_GETTEXTW, part, reinterpret_cast<LPARAM>(text.data()));
    return std::wstring(text.data());
}

void PaintStatusBar(HWND statusBar, HDC dc) {
    RECT client{};
    GetClientRect(statusBar, &client);
    PaintVerticalGradient(dc, client, GradientTopColour(), GradientBottomColour());
    RECT part{};
    if (SendMessageW(statusBar, SB_GETRECT, 0, reinterpret_cast<LPARAM>(&part))) {
        const std::wstring text = PartText(statusBar, 0);
        const auto font = reinterpret_cast<HFONT>(SendMessageW(statusBar, WM_GETFONT, 0, 0));
        const HGDIOBJ oldFont = font ? SelectObject(dc, font) : nullptr;
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
        part.left += 4;
        DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &part,
                  DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS);
        if (oldFont) SelectObject(dc, oldFont);
    }
    if (GetWindowLongPtrW(statusBar, GWL_STYLE) & SBARS_SIZEGRIP) {
        const int size = GetSystemMetrics(SM_CXVSCROLL);
        RECT grip{client.right - size, client.bottom - size, client.right, client.bottom};
        DrawFrameControl(dc, &grip, DFC_SCROLL, DFCS_SCROLLSIZEGRIP);
    }
}

LRESULT CALLBACK StatusBarProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR data) {
    auto* painting = reinterpret_cast<StatusBarPainting*>(data);
    switch (message) {
        case WM_ERASEBKGND:
            if (painting->enabled()) return TRUE;
            break;
        case WM_PAINT:
            if (painting->enabled()) {
                PAINTSTRUCT paint{};
                const HDC dc = BeginPaint(window, &paint);
                if (dc) PaintStatusBar(window, dc);
                EndPaint(window, &paint);
                return 0;
            }
            break;
        case WM_PRINTCLIENT:
            if (painting->enabled()) {
                PaintStatusBar(window, reinterpret_cast<HDC>(wParam));
                return 0;
            }
            break;
        case WM_NCDESTROY:
            RemoveWindowSubclass(window, StatusBarProcedure, kStatusBarSubclass);
            delete painting;
            break;
        default:
            break;
    }
    return DefSubclassProc(window, message, wParam, lParam);
}

}  // namespace

COLORREF GradientTopColour() {
    const COLORREF face = GetSysColor(COLOR_BTNFACE);
    // Half-way to white.
    return RGB((GetRValue(face) + 255) / 2, (GetGValue(face) + 255) / 2, (GetBValue(face) + 255) / 2);
}

COLORREF GradientBottomColour() { return GetSysColor(COLOR_BTNFACE); }

void PaintVerticalGradient(HDC dc, const RECT& rect, COLORREF top, COLORREF bottom) {
    const int height = rect.bottom - rect.top;
    for (int line = 0; line < height; ++line) {
        const COLORREF colour = RGB(Mix(GetRValue(top), GetRValue(bottom), line, height - 1),
                                    Mix(GetGValue(top), GetGValue(bottom), line, height - 1),
                                    Mix(GetBValue(top), GetBValue(bottom), line, height - 1));
        const HBRUSH brush = CreateSolidBrush(colour);
        if (!brush) continue;
        const RECT row{rect.left, rect.top + line, rect.right, rect.top + line + 1};
        FillRect(dc, &row, brush);
        DeleteObject(brush);
    }
}

bool SoftPaintSetting() { return settings::ReadProgramInt(settings::kSoftPaintKey, settings::kSoftPaintDefault) != 0; }

bool InstallStatusBarPainting(HWND statusBar, std::function<bool()> enabled) {
    auto painting = std::make_unique<StatusBarPainting>(StatusBarPainting{std::move(enabled)});
    if (!SetWindowSubclass(statusBar, StatusBarProcedure, kStatusBarSubclass,
                           reinterpret_cast<DWORD_PTR>(painting.get()))) {
        return false;
    }
    painting.release();  // deleted with the window (WM_NCDESTROY)
    return true;
}

}  // namespace app
