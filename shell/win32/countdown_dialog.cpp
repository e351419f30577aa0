#include "shell/win32/countdown_dialog.h"

#include <string>

#include "platform/win32/handles.h"
#include "platform/win32/wide.h"
#include "shell/win32/countdown_ids.h"
#include "shell/win32/system_machine.h"

namespace shell {
namespace {

using Font = platform::GdiObject<HFONT>;

// The state of one open countdown; the dialog procedure reaches it through the window's user data.
struct CountdownState {
    const CountdownTexts* texts;
    Countdown countdown;
    UINT period;
    Font buttonFont;
    Font textFont;
};

void ShowLine(HWND dialog, const CountdownState& state) {
    const std::u16string line = CountdownLine(state.texts->prefix, state.countdown.SecondsLeft(), state.texts->suffix);
    SetDlgItemTextW(dialog, IDC_COUNTDOWN_TEXT, platform::ToWide(line).c_str());
}

Font DerivedFont(HWND control, bool larger) {
    const HFONT base = reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0));
    LOGFONTW font{};
    if (!GetObjectW(base ? static_cast<HGDIOBJ>(base) : GetStockObject(DEFAULT_GUI_FONT), sizeof(font), &font)) {
        return Font();
    }
    font.lfWeight = FW_BOLD;
    if (larger) {
        font.lfItalic = FALSE;
        font.lfHeight = font.lfHeight * 3 / 2;
    }
    return Font(CreateFontIndirectW(&font));
}

void Initialise(HWND dialog, CountdownState& state) {
    SetWindowLongPtrW(dialog, DWLP_USER, reinterpret_cast<LONG_PTR>(&state));
    const HWND text = GetDlgItem(dialog, IDC_COUNTDOWN_TEXT);
    state.buttonFont = DerivedFont(text, false);
    state.textFont = DerivedFont(text, true);
    for (const int button : {IDOK, IDCANCEL}) {
        if (!state.buttonFont) break;
        SendMessageW(GetDlgItem(dialog, button), WM_SETFONT, reinterpret_cast<WPARAM>(state.buttonFont.get()), TRUE);
    }
    if (state.textFont) SendMessageW(text, WM_SETFONT, reinterpret_cast<WPARAM>(state.textFont.get()), TRUE);
    SetWindowTextW(dialog, platform::ToWide(state.texts->title).c_str());
    SetDlgItemTextW(dialog, IDOK, platform::ToWide(state.texts->ok).c_str());
    SetDlgItemTextW(dialog, IDCANCEL, platform::ToWide(state.texts->cancel).c_str());
    ShowLine(dialog, state);
    SetTimer(dialog, kCountdownTimer, state.period, nullptr);
}

void End(HWND dialog, INT_PTR result) {
    KillTimer(dialog, kCountdownTimer);
    EndDialog(dialog, result);
}

INT_PTR CALLBACK CountdownProcedure(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    try {
        auto* state = reinterpret_cast<CountdownState*>(GetWindowLongPtrW(dialog, DWLP_USER));
        switch (message) {
            case WM_INITDIALOG:
                Initialise(dialog, *reinterpret_cast<CountdownState*>(lParam));
                return TRUE;
            case WM_TIMER:
                if (state && wParam == kCountdownTimer) {
                    const bool ended = state->countdown.Tick();
                    ShowLine(dialog, *state);
                    if (ended) End(dialog, 1);
                }
                return TRUE;
            case WM_COMMAND:
                switch (LOWORD(wParam)) {
                    case IDOK:
                        End(dialog, 1);
                        return TRUE;
                    case IDCANCEL:  // Cancel, Esc and the close box
                        End(dialog, 0);
                        return TRUE;
                    default:
                        return FALSE;
                }
            default:
                return FALSE;
        }
    } catch (...) {
        return FALSE;
    }
}

}  // namespace

INT_PTR ShowCountdownDialog(HWND owner, const CountdownTexts& texts, int seconds, UINT periodMilliseconds) {
    CountdownState state{&texts, Countdown(seconds), periodMilliseconds, Font(), Font()};
    return DialogBoxParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDD_COUNTDOWN), owner, CountdownProcedure,
                           reinterpret_cast<LPARAM>(&state));
}

void RunAfterExportAction(HWND owner, int action, Machine& machine, const std::function<void()>& closeProgram,
                          UINT periodMilliseconds) {
    const CountdownTexts texts = CountdownTextsFor(action);
    if (ShowCountdownDialog(owner, texts, kCountdownSeconds, periodMilliseconds) != 1) return;
    PerformAfterExportAction(action, machine, SystemMajorVersion(), closeProgram);
}

}  // namespace shell
