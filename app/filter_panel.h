#pragma once

#include <windows.h>

#include <array>

#include "app/dialog_base.h"
#include "app/history_combo.h"

namespace app {

// The filter panel on the "Options" tab (template IDD_FILTER_PANEL, a child of the main dialog): the document
// and the image pattern fields, each an editable drop-down with its history, and two hidden fields
// that are only loaded. Interface thread.
class FilterPanel final : public DialogBase {
public:
    // Creates the panel as a child of the main dialog with the given control id; hidden until
    // the owner shows it.
    bool Create(HINSTANCE instance, HWND parent, int controlId);

    // Reads both visible fields into the document and image pattern sets (under the intake lock),
    // writes the normal forms back into the fields and stores them in their histories.
    void RefreshFilters();
    // Sets the group boxes and field labels from the language pack.
    void UpdateTexts();

    // The history combo of IDC_DOCUMENTS_INCLUDE, IDC_DOCUMENTS_EXCLUDE, IDC_IMAGES_INCLUDE or
    // IDC_IMAGES_EXCLUDE (null for any other id).
    HistoryCombo* Combo(int controlId);

protected:
    INT_PTR OnInitDialog() override;
    INT_PTR HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    // In the order of the controls IDC_DOCUMENTS_INCLUDE to IDC_IMAGES_EXCLUDE.
    std::array<HistoryCombo, 4> combos_;
};

}  // namespace app
