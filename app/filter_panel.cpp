/*
 * Shows the file name patterns for documents and images and turns them into the filter sets that
 * the scan uses. Opening the panel ties each combo box to its history section and loads it;
 * RefreshFilters then reads the two include fields, replaces the shared sets under the intake lock
 * and saves both histories. The two exclude fields are set up the same way but stay hidden, and
 * RefreshFilters does not read them. Fields are found by their position in one table, which the
 * combo array follows.
 */
#include "app/filter_panel.h"

#include <commctrl.h>

#include <mutex>
#include <string>
#include <utility>

#include "app/resource_ids.h"
#include "catalogue/image_scan.h"
#include "filters/patterns.h"
#include "i18n/language_pack.h"
#include "i18n/text_ids.h"
#include "platform/win32/wide.h"

namespace app {
namespace {

// Ties a combo box to the section its history is kept under. A field that is not shown still gets
// its window and history.
struct FieldInfo {
    int control;
    const char16_t* section;
    bool shown;
};
// The order of FilterPanel::combos_.
constexpr FieldInfo kFields[] = {
    {IDC_DOCUMENTS_INCLUDE, u"Documents_Include", true},
    {IDC_DOCUMENTS_EXCLUDE, u"Documents_Exclude", false},
    {IDC_IMAGES_INCLUDE, u"Images_Include", true},
    {IDC_IMAGES_EXCLUDE, u"Images_Exclude", false},
};
// These are positions in kFields and combos_, so they must change together with the order of the
// table.
constexpr int kDocumentField = 0;
constexpr int kImageField = 2;

// Offered in an empty history on a first run, not saved until chosen.
constexpr char16_t kTypicalDocuments[] = u"*.docx;*.pptx;*.xlsx";
constexpr char16_t kTypicalImages[] = u"*.png;*.jpg;*.emf;*.wmf";
constexpr char16_t kEverything[] = u"*";

using platform::AsWide;

}  // namespace

bool FilterPanel::Create(HINSTANCE instance, HWND parent, int controlId) {
    // The extended combo boxes of the template need their class registered first.
    INITCOMMONCONTROLSEX controls{};
    controls.dwSize = sizeof(controls);
    controls.dwICC = ICC_USEREX_CLASSES;
    InitCommonControlsEx(&controls);
    if (!CreateModeless(instance, IDD_FILTER_PANEL, parent)) return false;
    // A dialog made from a template has no control id of its own; with this one the parent can
    // find the panel through GetDlgItem.
    SetWindowLongPtrW(Window(), GWLP_ID, controlId);
    return true;
}

// Gives null for an id that is not in the table, so callers have to check.
HistoryCombo* FilterPanel::Combo(int controlId) {
    for (std::size_t i = 0; i < combos_.size(); ++i) {
        if (kFields[i].control == controlId) return &combos_[i];
    }
    return nullptr;
}

INT_PTR FilterPanel::OnInitDialog() {
    UpdateTexts();
    for (std::size_t i = 0; i < combos_.size(); ++i) {
        const HWND combo = Item(kFields[i].control);
        // Hiding alone would leave the control enabled, so it is disabled as well and takes no
        // input.
        if (!kFields[i].shown) {
            ShowWindow(combo, SW_HIDE);
            EnableWindow(combo, FALSE);
        }
        combos_[i].List().SetWindow(combo);
        combos_[i].List().SetEditText(kEverything);
    }
    for (std::size_t i = 0; i < combos_.size(); ++i) {
        combos_[i].AttachHistory(Item(kFields[i].control), kFields[i].section);
        combos_[i].History().LoadHistory();
    }
    const std::pair<int, const char16_t*> typical[] = {{kDocumentField, kTypicalDocuments},
                                                       {kImageField, kTypicalImages}};
    for (const auto& [field, patterns] : typical) {
        ComboBoxHistoryList& list = combos_[field].List();
        // A list with saved entries is left alone. An empty one gets two: the typical patterns at
        // 0 and the pattern for everything at 1.
        if (list.Count() != 0) continue;
        list.Insert(0, patterns);
        list.Insert(1, kEverything);
    }
    // FALSE keeps the system from setting the focus, so the panel does not take it from the dialog
    // it lies on.
    return FALSE;
}

INT_PTR FilterPanel::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_DESTROY:
            // A parent gets WM_DESTROY before its children are destroyed, so the combo boxes still
            // exist while they are detached.
            for (HistoryCombo& combo : combos_) combo.Detach();
            return FALSE;
        // These messages are an exception among dialog messages: the brush is returned directly,
        // not through SetResult.
        case WM_CTLCOLORDLG:
        case WM_CTLCOLORSTATIC:
        case WM_CTLCOLORBTN:
            // The panel wears the colours of the dialog it lies on.
            return static_cast<INT_PTR>(SendMessageW(GetParent(Window()), message, wParam, lParam));
        default:
            return FALSE;
    }
}

// Can be called again to show the texts of another language; without a window it does nothing.
void FilterPanel::UpdateTexts() {
    if (!Window()) return;
    SetDlgItemTextW(Window(), IDC_DOCUMENTS_GROUP, AsWide(i18n::GetText(i18n::kTextDocumentsGroup)));
    SetDlgItemTextW(Window(), IDC_IMAGES_GROUP, AsWide(i18n::GetText(i18n::kTextImagesGroup)));
    const std::u16string include = std::u16string(i18n::GetText(i18n::kTextInclude)) + u": ";
    SetDlgItemTextW(Window(), IDC_DOCUMENTS_INCLUDE_LABEL, AsWide(include));
    SetDlgItemTextW(Window(), IDC_IMAGES_INCLUDE_LABEL, AsWide(include));
}

void FilterPanel::RefreshFilters() {
    if (!Window()) return;
    std::u16string documents = combos_[kDocumentField].List().EditText();
    std::u16string images = combos_[kImageField].List().EditText();
    {
        // The scan worker may be reading the sets; the fields were read before, the histories are
        // written after, so the lock covers no window or file work.
        std::lock_guard<std::mutex> guard(catalogue::IntakeLock());
        // Both sets are built completely before they are moved in by one call, so documents and
        // images change together under the lock.
        filters::PatternSet documentSet;
        filters::PatternSet imageSet;
        filters::ParsePatternList(documentSet, documents);
        filters::ParsePatternList(imageSet, images);
        filters::SetFilterPatterns(std::move(documentSet), std::move(imageSet));
    }
    // An empty list passes everything, and shows so.
    if (documents.empty()) documents = kEverything;
    if (images.empty()) images = kEverything;
    // The fields are written before the histories are saved, so an emptied field shows the pattern
    // for everything by the time SaveCurrent runs.
    combos_[kDocumentField].List().SetEditText(documents);
    combos_[kImageField].List().SetEditText(images);
    combos_[kDocumentField].History().SaveCurrent();
    combos_[kImageField].History().SaveCurrent();
}

}  // namespace app
