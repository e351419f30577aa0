#pragma once

#include <windows.h>

#include <string>
#include <string_view>

#include "settings/combo_history.h"

namespace app {

// An extended combo box with an edit field, as the history sees it. Text reads give at most
// kEditTextLimit characters of the edit field and kHistoryItemTextLimit of an entry.
class ComboBoxHistoryList final : public settings::HistoryList {
public:
    static constexpr int kEditTextLimit = 1024;

    void SetWindow(HWND comboBoxEx) { combo_ = comboBoxEx; }
    HWND Window() const { return combo_; }
    // The edit field inside the extended combo box (null without a window).
    HWND EditControl() const;

    int Count() const override;
    std::u16string Text(int index) const override;
    void Insert(int index, std::u16string_view text) override;
    void Delete(int index) override;
    void Select(int index) override;
    std::u16string EditText() const override;
    void SetEditText(std::u16string_view text) override;

private:
    HWND combo_ = nullptr;
};

// One history combo box: the list, its history and the subclassed drop-down list, on which a Del
// key-down (not an auto-repeat) deletes the highlighted entry and saves the history. Interface
// thread; the object must stay where it is while attached (the drop-down list points to it).
class HistoryCombo {
public:
    HistoryCombo() = default;
    ~HistoryCombo();
    HistoryCombo(const HistoryCombo&) = delete;
    HistoryCombo& operator=(const HistoryCombo&) = delete;

    // Remembers the extended combo box and its inner combo, and subclasses the inner combo's
    // drop-down list. False when the windows cannot be found (the history then works without Del).
    bool AttachHistory(HWND comboBoxEx, std::u16string_view section);
    void Detach();

    settings::ComboHistory& History() { return history_; }
    ComboBoxHistoryList& List() { return list_; }
    // The drop-down list window of the inner combo (null when not attached).
    HWND DropDownList() const { return dropDown_; }

private:
    static LRESULT CALLBACK DropDownProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

    ComboBoxHistoryList list_;
    settings::ComboHistory history_{list_};
    HWND innerCombo_ = nullptr;
    HWND dropDown_ = nullptr;
    WNDPROC previousProcedure_ = nullptr;
};

}  // namespace app
