/*
 * Drives the real main dialog with window messages and checks what the filter panel shows, stores
 * and lets through. Each test starts from cleared filter sections and opens the dialog itself, so
 * it can first write settings or prepare a command line. Typing changes only the edit text; the
 * tests then drop documents and check the rows, the rewritten fields and the histories. Closing
 * and reopening the dialog within a test shows what was kept in the settings file.
 */
#include "app/filter_panel.h"

#include <commctrl.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/app_test_support.h"
#include "app/filter_test_state.h"
#include "app/main_dialog.h"
#include "app/resource_ids.h"
#include "catalogue/image_scan.h"
#include "i18n/language_pack.h"
#include "platform/utf.h"
#include "platform/win32/wide.h"
#include "settings/settings_catalogue.h"
#include "settings/settings_store.h"
#include "tests/test_files.h"

namespace {

using app_tests::ListRowCount;
using testing_files::ScratchFolder;

// The same texts as the constants private to filter_panel.cpp; a change there has to be repeated
// here.
constexpr char16_t kTypicalDocuments[] = u"*.docx;*.pptx;*.xlsx";
constexpr char16_t kTypicalImages[] = u"*.png;*.jpg;*.emf;*.wmf";

// The tests expect an empty string for a key that was never written or has been removed.
std::u16string IniValue(std::u16string_view section, std::u16string_view key) {
    std::u16string value;
    settings::ReadIniString(section, key, &value);
    return value;
}

// The real main dialog with its filter panel, driven as a user types and drops.
class FilterPanelTest : public testing::Test {
protected:
    void SetUp() override {
        app_tests::PrepareProcess();
        app_tests::ResetFilterState();
        // Tab 0 is the one that shows the panel; another stored selection would start the dialog
        // with the panel hidden.
        settings::WriteIniInt(settings::kTheProgramSection, settings::kTabSelectionKey, 0);
        catalogue::SetTempImageFolder(testing_files::ToProgramPath(images_.Path()) + u"\\");
    }
    void TearDown() override {
        // The dialog goes first, so that nothing it might store on closing can outlast the reset.
        dialog_.reset();
        app_tests::ResetFilterState();
    }

    void OpenDialog(std::u16string commandLine = {}) {
        dialog_ = std::make_unique<app::MainDialog>(flags_, std::move(commandLine));
        // Set before Create, because a command line is already worked on during the start; the
        // empty function keeps the test from opening folders.
        dialog_->SetFolderOpener([](std::u16string_view) {});
        ASSERT_TRUE(dialog_->Create(GetModuleHandleW(nullptr)));
        // Handles the messages posted during creation, so that the start-up work is done when the
        // test looks.
        app_tests::PumpMessages();
    }
    void CloseDialog() {
        dialog_.reset();
        app_tests::PumpMessages();
    }

    HWND Window() const { return dialog_->Window(); }
    HWND ImageList() const { return GetDlgItem(Window(), IDC_IMAGE_LIST); }
    HWND Panel() const { return dialog_->Filters().Window(); }
    HWND Field(int id) const { return GetDlgItem(Panel(), id); }
    app::ComboBoxHistoryList& List(int id) { return dialog_->Filters().Combo(id)->List(); }
    HWND Edit(int id) { return List(id).EditControl(); }
    std::u16string FieldText(int id) { return app_tests::WindowText(Edit(id)); }
    // As the user types: the edit field's text, nothing else.
    void Type(int id, std::u16string_view text) { SetWindowTextW(Edit(id), platform::ToWide(text).c_str()); }
    // Reads the control's list from the top, so index 0 is the newest entry.
    std::vector<std::u16string> Entries(int id) {
        std::vector<std::u16string> entries;
        const int count = static_cast<int>(SendMessageW(Field(id), CB_GETCOUNT, 0, 0));
        for (int i = 0; i < count; ++i) entries.push_back(List(id).Text(i));
        return entries;
    }

    // a.docx with a PNG and a JPEG image, b.docx with a PNG image.
    std::vector<std::u16string> WriteTwoDocuments() {
        return {app_tests::WriteDocument(documents_, u"a.docx",
                                         {{"word/document.xml", "<w:document/>"},
                                          {"word/media/image1.png", "PNG bytes of a"},
                                          {"word/media/image2.jpeg", "JPEG bytes of a"}}),
                app_tests::WriteDocument(documents_, u"b.docx", {{"word/media/image1.png", "PNG bytes of b"}})};
    }

    ScratchFolder documents_;
    ScratchFolder images_;
    exporter::RunFlags flags_;
    // Declared last and so destroyed first, before the folders and flags it was given.
    std::unique_ptr<app::MainDialog> dialog_;
};

TEST_F(FilterPanelTest, FirstRunShowsEverythingAndOffersTheTypicalLists) {
    OpenDialog();
    ASSERT_NE(Panel(), nullptr);
    EXPECT_EQ(GetParent(Panel()), Window());
    EXPECT_TRUE(IsWindowVisible(Panel()));
    EXPECT_EQ(FieldText(IDC_DOCUMENTS_INCLUDE), u"*");
    EXPECT_EQ(FieldText(IDC_IMAGES_INCLUDE), u"*");
    // The start-up refresh stored "*", which moved it above the typical list.
    EXPECT_EQ(Entries(IDC_DOCUMENTS_INCLUDE), (std::vector<std::u16string>{u"*", kTypicalDocuments}));
    EXPECT_EQ(Entries(IDC_IMAGES_INCLUDE), (std::vector<std::u16string>{u"*", kTypicalImages}));
    // The numbered keys follow the list from the top: last_000 is entry 0, last_001 is entry 1.
    EXPECT_EQ(IniValue(u"Images_Include", u"last_000"), u"*");
    EXPECT_EQ(IniValue(u"Images_Include", u"last_001"), kTypicalImages);
    EXPECT_EQ(IniValue(u"Documents_Include", u"last_001"), kTypicalDocuments);

    // The exclude fields are there, hidden and disabled, and never saved.
    for (const int id : {IDC_DOCUMENTS_EXCLUDE, IDC_IMAGES_EXCLUDE}) {
        SCOPED_TRACE(id);
        ASSERT_NE(Field(id), nullptr);
        EXPECT_FALSE(IsWindowVisible(Field(id)));
        EXPECT_FALSE(IsWindowEnabled(Field(id)));
    }
    // The start-up refresh has run by now, but RefreshFilters saves only the two include fields,
    // so these sections stay empty.
    for (const char16_t* section : {u"Documents_Exclude", u"Images_Exclude"}) {
        EXPECT_EQ(IniValue(section, u"last_text"), u"");
        EXPECT_EQ(IniValue(section, u"last_000"), u"");
    }

    const std::u16string include = std::u16string(i18n::GetText(132)) + u": ";
    EXPECT_EQ(app_tests::WindowText(Field(IDC_DOCUMENTS_GROUP)), i18n::GetText(130));
    EXPECT_EQ(app_tests::WindowText(Field(IDC_IMAGES_GROUP)), i18n::GetText(131));
    EXPECT_EQ(app_tests::WindowText(Field(IDC_DOCUMENTS_INCLUDE_LABEL)), include);
    EXPECT_EQ(app_tests::WindowText(Field(IDC_IMAGES_INCLUDE_LABEL)), include);

    // Only the "Options" tab shows the panel.
    dialog_->SelectTab(1);
    EXPECT_FALSE(IsWindowVisible(Panel()));
    dialog_->SelectTab(0);
    EXPECT_TRUE(IsWindowVisible(Panel()));
}

TEST_F(FilterPanelTest, TypedPatternsFilterTheNextDropAndShowTheirNormalForm) {
    // The two documents hold three images: two .png and one .jpeg. "*.png" therefore gives 2 rows
    // and "*.jpeg" gives 1. "*.jpg" does not match the .jpeg image, so "*.PNG, *.Jpg" also gives
    // 2. Empty fields pass all 3, "*.PPTX" passes neither document, and a pattern given twice is
    // kept once.
    const struct {
        const char16_t* documents;
        const char16_t* images;
        int rows;
        const char16_t* documentsShown;
        const char16_t* imagesShown;
    } cases[] = {
        {u"*", u"*.png", 2, u"*", u"*.png"},
        {u"*", u"*.PNG, *.Jpg", 2, u"*", u" *.jpg;*.png"},
        {u"*", u"*.jpeg", 1, u"*", u"*.jpeg"},
        {u"", u"", 3, u"*", u"*"},
        {u"*.PPTX", u"*", 0, u"*.pptx", u"*"},
        {u"*.docx;*.docx", u"*", 3, u"*.docx", u"*"},
    };
    OpenDialog();
    const std::vector<std::u16string> documents = WriteTwoDocuments();
    for (const auto& c : cases) {
        SCOPED_TRACE(platform::Utf16ToUtf8(std::u16string(c.documents) + u" | " + c.images));
        // All cases share one dialog; the reset empties the list, so that each count is that of a
        // single drop.
        SendMessageW(Window(), WM_COMMAND, IDC_RESET, 0);
        Type(IDC_DOCUMENTS_INCLUDE, c.documents);
        Type(IDC_IMAGES_INCLUDE, c.images);
        app_tests::DropFiles(Window(), documents);
        EXPECT_EQ(ListRowCount(ImageList()), c.rows);
        EXPECT_EQ(FieldText(IDC_DOCUMENTS_INCLUDE), c.documentsShown);
        EXPECT_EQ(FieldText(IDC_IMAGES_INCLUDE), c.imagesShown);
        // Entry 0 of the history is the normal form just saved, not the typed text.
        EXPECT_EQ(List(IDC_IMAGES_INCLUDE).Text(0), c.imagesShown);
    }
}

TEST_F(FilterPanelTest, StoredFieldTextFiltersTheStartCommandLine) {
    const std::vector<std::u16string> documents = WriteTwoDocuments();
    // Written before the dialog opens, because the field takes its stored text only in the init
    // handler.
    settings::WriteIniString(u"Images_Include", u"last_text", u"*.PNG");
    OpenDialog(u"\"" + documents[0] + u"\" \"" + documents[1] + u"\"");
    EXPECT_EQ(FieldText(IDC_IMAGES_INCLUDE), u"*.png");
    // Two of the three images are .png, so the filter was in force before the command line was
    // scanned. Without it there would be 3 rows.
    EXPECT_EQ(ListRowCount(ImageList()), 2);
}

TEST_F(FilterPanelTest, HistoryPersistsAndDelDeletesTheHighlightedEntry) {
    OpenDialog();
    // Takes two patterns in mixed case, so that the stored text differs from the typed one.
    Type(IDC_IMAGES_INCLUDE, u"*.PNG, *.Jpg");
    app_tests::DropFiles(Window(), WriteTwoDocuments());
    EXPECT_EQ(FieldText(IDC_IMAGES_INCLUDE), u" *.jpg;*.png");
    // The profile functions drop the blanks at the start of a value when they read it back.
    EXPECT_EQ(IniValue(u"Images_Include", u"last_000"), u"*.jpg;*.png");
    // The first run left "*" above the typical list; the new text goes on top and pushes them to
    // 001 and 002.
    EXPECT_EQ(IniValue(u"Images_Include", u"last_001"), u"*");
    EXPECT_EQ(IniValue(u"Images_Include", u"last_002"), kTypicalImages);
    EXPECT_EQ(IniValue(u"Images_Include", u"last_sel"), u"*.jpg;*.png");
    EXPECT_EQ(IniValue(u"Images_Include", u"last_text"), u"*.jpg;*.png");

    // The next start shows the text and the history as they were.
    CloseDialog();
    OpenDialog();
    // The leading blank is gone because this text comes from the settings file.
    EXPECT_EQ(FieldText(IDC_IMAGES_INCLUDE), u"*.jpg;*.png");
    // The start-up refresh saves the same text again, yet there are still three entries: a text
    // already in the history is not added twice.
    EXPECT_EQ(Entries(IDC_IMAGES_INCLUDE), (std::vector<std::u16string>{u"*.jpg;*.png", u"*", kTypicalImages}));

    // Fetched after reopening, since the combos belong to the panel of the current dialog.
    app::HistoryCombo* combo = dialog_->Filters().Combo(IDC_IMAGES_INCLUDE);
    const HWND dropDown = combo->DropDownList();
    ASSERT_NE(dropDown, nullptr);
    // The highlight in the open drop-down list is the list's current entry.
    SendMessageW(dropDown, LB_SETCURSEL, 1, 0);
    // An auto-repeat of a held Del deletes nothing.
    SendMessageW(dropDown, WM_KEYDOWN, VK_DELETE, 1 | (1 << 30));
    EXPECT_EQ(Entries(IDC_IMAGES_INCLUDE).size(), 3u);
    // With bit 30 clear this is a fresh key press. It deletes entry 1, "*", so the typical list
    // moves up from last_002 to last_001 and the last key disappears.
    SendMessageW(dropDown, WM_KEYDOWN, VK_DELETE, 1);
    EXPECT_EQ(Entries(IDC_IMAGES_INCLUDE), (std::vector<std::u16string>{u"*.jpg;*.png", kTypicalImages}));
    EXPECT_EQ(IniValue(u"Images_Include", u"last_001"), kTypicalImages);
    EXPECT_EQ(IniValue(u"Images_Include", u"last_002"), u"");
    // Other keys change nothing.
    SendMessageW(dropDown, LB_SETCURSEL, 0, 0);
    SendMessageW(dropDown, WM_KEYDOWN, 'A', 1);
    EXPECT_EQ(Entries(IDC_IMAGES_INCLUDE).size(), 2u);

    CloseDialog();
    OpenDialog();
    // Two entries after a restart show that the deletion reached the settings file and not just
    // the control.
    EXPECT_EQ(Entries(IDC_IMAGES_INCLUDE), (std::vector<std::u16string>{u"*.jpg;*.png", kTypicalImages}));
    // The document field kept its own history.
    EXPECT_EQ(Entries(IDC_DOCUMENTS_INCLUDE), (std::vector<std::u16string>{u"*", kTypicalDocuments}));
}

}  // namespace
