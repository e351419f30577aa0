/*
 * Binds a window and its object for exactly the window's lifetime. The dialog procedure, not
 * CreateModeless, sets window_, and clears it again with the window's last message, so one object
 * can create a new dialog once the old one is gone.
 */
#include "app/dialog_base.h"

namespace app {

DialogBase::~DialogBase() { Destroy(); }

bool DialogBase::CreateModeless(HINSTANCE instance, int templateId, HWND owner) {
    if (window_) return false;
    // The init message is handled inside this call, so window_ is set and OnInitDialog has run by
    // the time it returns.
    const HWND created = CreateDialogParamW(instance, MAKEINTRESOURCEW(templateId), owner, DialogProcedure,
                                            reinterpret_cast<LPARAM>(this));
    return created != nullptr;
}

void DialogBase::Destroy() {
    if (window_) DestroyWindow(window_);
}

INT_PTR CALLBACK DialogBase::DialogProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // No exception may leave a procedure the system calls.
    try {
        DialogBase* self = nullptr;
        if (message == WM_INITDIALOG) {
            self = reinterpret_cast<DialogBase*>(lParam);
            self->window_ = window;
            SetWindowLongPtrW(window, DWLP_USER, reinterpret_cast<LONG_PTR>(self));
            return self->OnInitDialog();
        }
        self = reinterpret_cast<DialogBase*>(GetWindowLongPtrW(window, DWLP_USER));
        // Messages before the init message (WM_SETFONT) find no object yet.
        if (!self) return FALSE;
        const INT_PTR result = self->HandleMessage(message, wParam, lParam);
        // Cleared after the handler, which may still use Window() and Item() during this message.
        if (message == WM_NCDESTROY) {
            SetWindowLongPtrW(window, DWLP_USER, 0);
            self->window_ = nullptr;
        }
        return result;
    } catch (...) {
        return FALSE;
    }
}

}  // namespace app
