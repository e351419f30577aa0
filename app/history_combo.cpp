/*
 * Connects a stored history to a ComboBoxEx control. ComboBoxHistoryList turns list operations
 * into messages to the control; without a window its reads come back empty and its changes do
 * nothing. HistoryCombo puts its own procedure in front of the drop-down list's, so that Del
 * removes the highlighted entry, and passes each message on to the earlier procedure. That
 * procedure is put back on Detach or when the list is destroyed.
 */
#include "app/history_combo.h"

#include <commctrl.h>

#include <algorithm>
#include <vector>

#include "platform/win32/wide.h"

namespace app {

HWND ComboBoxHistoryList::EditControl() const {
    if (!combo_) return nullptr;
    return reinterpret_cast<HWND>(SendMessageW(combo_, CBEM_GETEDITCONTROL, 0, 0));
}

int ComboBoxHistoryList::Count() const {
    if (!combo_) return 0;
    // CB_ERR is -1; it counts as an empty list, so that callers can loop up to the result.
    return std::max(static_cast<int>(SendMessageW(combo_, CB_GETCOUNT, 0, 0)), 0);
}

std::u16string ComboBoxHistoryList::Text(int index) const {
    if (!combo_) return {};
    std::vector<wchar_t> buffer(settings::kHistoryItemTextLimit + 1, L'\0');
    COMBOBOXEXITEMW item{};
    item.mask = CBEIF_TEXT;
    item.iItem = index;
    item.pszText = buffer.data();
    item.cchTextMax = static_cast<int>(buffer.size());
    if (!SendMessageW(combo_, CBEM_GETITEMW, 0, reinterpret_cast<LPARAM>(&item))) return {};
    // Ends the text inside the buffer even when the control filled it completely.
    buffer.back() = L'\0';
    return platform::FromWide(item.pszText);
}

void ComboBoxHistoryList::Insert(int index, std::u16string_view text) {
    if (!combo_) return;
    const std::wstring wide = platform::ToWide(text);
    COMBOBOXEXITEMW item{};
    item.mask = CBEIF_TEXT | CBEIF_IMAGE | CBEIF_SELECTEDIMAGE;
    item.iItem = index;
    // The structure serves reading as well, so its text pointer is not const; inserting only reads
    // the text.
    item.pszText = const_cast<wchar_t*>(wide.c_str());
    item.iImage = 0;
    item.iSelectedImage = 0;
    SendMessageW(combo_, CBEM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));
}

void ComboBoxHistoryList::Delete(int index) {
    if (combo_) SendMessageW(combo_, CBEM_DELETEITEM, static_cast<WPARAM>(index), 0);
}

// An index of -1 clears the selection, as CB_SETCURSEL defines it.
void ComboBoxHistoryList::Select(int index) {
    if (combo_) SendMessageW(combo_, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
}

std::u16string ComboBoxHistoryList::EditText() const {
    const HWND edit = EditControl();
    if (!edit) return {};
    wchar_t buffer[kEditTextLimit + 1] = {};
    // The size passed includes the terminating zero, the result does not: at most kEditTextLimit
    // characters come back and longer text is cut.
    const int copied = GetWindowTextW(edit, buffer, kEditTextLimit + 1);
    return platform::FromWide(std::wstring_view(buffer, static_cast<std::size_t>(std::clamp(copied, 0, kEditTextLimit))));
}

void ComboBoxHistoryList::SetEditText(std::u16string_view text) {
    const HWND edit = EditControl();
    if (edit) SetWindowTextW(edit, platform::ToWide(text).c_str());
}

HistoryCombo::~HistoryCombo() { Detach(); }

bool HistoryCombo::AttachHistory(HWND comboBoxEx, std::u16string_view section) {
    // Releases a list hooked earlier, which would otherwise keep calling this object.
    Detach();
    // Set before anything can fail: when the drop-down list cannot be hooked, the history still
    // has its window and section, and only the Del key is missing.
    list_.SetWindow(comboBoxEx);
    history_.SetSection(section);
    if (!comboBoxEx) return false;
    innerCombo_ = reinterpret_cast<HWND>(SendMessageW(comboBoxEx, CBEM_GETCOMBOCONTROL, 0, 0));
    if (!innerCombo_) return false;
    COMBOBOXINFO info{};
    info.cbSize = sizeof(info);
    if (!GetComboBoxInfo(innerCombo_, &info) || !info.hwndList) return false;
    dropDown_ = info.hwndList;
    // The object is stored before the procedure is replaced, so the first message already finds
    // it. The window keeps this raw address, so the object must not move while attached.
    SetWindowLongPtrW(dropDown_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    previousProcedure_ = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(dropDown_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&HistoryCombo::DropDownProcedure)));
    // No earlier procedure means that the replacement failed; the address is taken back out of the
    // window.
    if (!previousProcedure_) {
        SetWindowLongPtrW(dropDown_, GWLP_USERDATA, 0);
        dropDown_ = nullptr;
        return false;
    }
    return true;
}

void HistoryCombo::Detach() {
    // The list may already have been destroyed with its combo box. The procedure is put back
    // first, so that no message reaches DropDownProcedure after the address is cleared.
    if (dropDown_ && previousProcedure_ && IsWindow(dropDown_)) {
        SetWindowLongPtrW(dropDown_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(previousProcedure_));
        SetWindowLongPtrW(dropDown_, GWLP_USERDATA, 0);
    }
    dropDown_ = nullptr;
    previousProcedure_ = nullptr;
    innerCombo_ = nullptr;
}

LRESULT CALLBACK HistoryCombo::DropDownProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* self = reinterpret_cast<HistoryCombo*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (!self || !self->previousProcedure_) return DefWindowProcW(window, message, wParam, lParam);
    // Copied because WM_NCDESTROY clears the member below, while the final call still needs the
    // procedure.
    const WNDPROC previous = self->previousProcedure_;
    // No exception may leave a procedure the system calls; the message goes on in every case.
    try {
        // Bit 30 of lParam is set on an auto-repeat: holding Del deletes one entry, not all.
        if (message == WM_KEYDOWN && wParam == VK_DELETE && (lParam & (1 << 30)) == 0) {
            const int highlighted = static_cast<int>(SendMessageW(self->innerCombo_, CB_GETCURSEL, 0, 0));
            // CB_GETCURSEL gives -1 when nothing is highlighted, and then Del deletes nothing.
            if (highlighted >= 0) self->history_.DeleteEntry(highlighted);
        }
        if (message == WM_NCDESTROY) {
            // The list goes: give it back its own procedure before it is called for the last time.
            SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(previous));
            SetWindowLongPtrW(window, GWLP_USERDATA, 0);
            self->dropDown_ = nullptr;
            self->previousProcedure_ = nullptr;
        }
    } catch (...) {
    }
    // Del is passed on too, after the entry is gone. Only the local copy is used here, so the call
    // does not depend on the object.
    return CallWindowProcW(previous, window, message, wParam, lParam);
}

}  // namespace app
