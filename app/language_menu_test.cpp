/*
 * Tests the language menu through a real main dialog whose menu, file dialog, message boxes and
 * shell calls are replaced by a recorder. A test sets the command to be picked, presses the
 * language button, pumps the messages and then compares the recorded calls with the dialog's
 * labels, the i18n state and the settings. The language and the loaded-file flag are process-wide,
 * so the fixture sets them before the dialog is created and puts them back after it is gone.
 */
#include "app/language_menu.h"

#include <commctrl.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/app_test_support.h"
#include "app/filter_test_state.h"
#include "app/main_dialog.h"
#include "app/resource_ids.h"
#include "i18n/language_pack.h"
#include "platform/text_file.h"
#include "platform/utf.h"
#include "platform/win32/wide.h"
#include "settings/settings_catalogue.h"
#include "settings/settings_store.h"
#include "tests/test_files.h"

namespace {

using testing_files::ScratchFolder;

// A copy of one menu entry. ShowLanguageMenu destroys the menu soon after TrackMenu returns, so a
// kept handle could not be read by the checks.
struct MenuItem {
    UINT id;
    UINT state;
    std::u16string text;
};

std::vector<MenuItem> ReadMenu(HMENU menu) {
    std::vector<MenuItem> items;
    const int count = GetMenuItemCount(menu);
    // Read by position, since a separator has no id of its own to look it up by.
    for (int i = 0; i < count; ++i) {
        wchar_t text[512] = {};
        GetMenuStringW(menu, static_cast<UINT>(i), text, 512, MF_BYPOSITION);
        items.push_back({GetMenuItemID(menu, i), GetMenuState(menu, static_cast<UINT>(i), MF_BYPOSITION),
                         platform::FromWide(text)});
    }
    return items;
}

std::u16string Number(int value) { return platform::AsciiToUtf16(std::to_string(value)); }

// The menu's system services as a recorder: the menu shown, the command the "user" picks, the
// file the open-file dialog gives, the boxes shown and the paths opened.
class RecordingSystem final : public app::LanguageMenuSystem, public platform::Desktop {
public:
    // Returns at once with the preset command, so no modal menu loop runs and the test does not
    // wait for input.
    int TrackMenu(HMENU menu, HWND owner, POINT) override {
        shownMenus.push_back(ReadMenu(menu));
        owners.push_back(owner);
        return choice;
    }
    std::optional<std::u16string> AskForLanguageFile() override {
        ++fileDialogs;
        return file;
    }
    std::u16string TempFolder() override { return tempFolder; }
    // The recorder is its own desktop: boxes and opened paths end up beside the recorded menus.
    platform::Desktop& Desktop() override { return *this; }
    void ShowMessageBox(std::u16string_view text, std::u16string_view caption) override {
        boxes.emplace_back(text, caption);
    }
    void OpenAddress(std::u16string_view address) override { opened.emplace_back(address); }

    // 0 stands for a dismissed menu.
    int choice = 0;
    // No value stands for a cancelled open-file dialog.
    std::optional<std::u16string> file;
    std::u16string tempFolder;
    int fileDialogs = 0;
    std::vector<std::vector<MenuItem>> shownMenus;
    std::vector<HWND> owners;
    std::vector<std::pair<std::u16string, std::u16string>> boxes;
    std::vector<std::u16string> opened;
};

class LanguageMenuTest : public testing::Test {
protected:
    void SetUp() override {
        app_tests::PrepareProcess();
        app_tests::ResetFilterState();
        savedLanguage_ = i18n::CurrentLanguage();
        // Fixed before the dialog is created, because its initialisation labels the controls from
        // the current language.
        i18n::SetCurrentLanguage(i18n::kReferenceLanguage);
        i18n::SetLoadedFileActive(false);
        // The trailing backslash is part of what TempFolder promises; the template name is
        // appended directly to it.
        system_.tempFolder = testing_files::ToProgramPath(temp_.Path()) + u"\\";
        dialog_ = std::make_unique<app::MainDialog>(flags_, std::u16string());
        // An opener that does nothing keeps the dialog from starting the real shell for a folder.
        dialog_->SetFolderOpener([](std::u16string_view) {});
        dialog_->SetLanguageMenuSystem(system_);
        ASSERT_TRUE(dialog_->Create(GetModuleHandleW(nullptr)));
        app_tests::PumpMessages();
    }
    void TearDown() override {
        // The dialog goes first, so that its workers have ended and no window is left when the
        // process-wide language changes back.
        dialog_.reset();
        i18n::SetCurrentLanguage(savedLanguage_);
        i18n::SetLoadedFileActive(false);
    }

    HWND Window() const { return dialog_->Window(); }
    HWND Control(int id) const { return GetDlgItem(Window(), id); }
    std::u16string Tab(int index) const { return app_tests::TabLabel(Control(IDC_TABS), index); }
    std::u16string ControlText(int id) const { return app_tests::WindowText(Control(id)); }
    // Presses the language button; the recorder picks `command` from the menu.
    void ChooseFromLanguageMenu(int command) {
        system_.choice = command;
        // SendMessageW returns after the whole command has run, the recorded menu included; the
        // pumping then handles what was posted meanwhile.
        SendMessageW(Window(), WM_COMMAND, IDC_LANGUAGE, 0);
        app_tests::PumpMessages();
    }
    std::u16string TemplatePath() const { return system_.tempFolder + u"translate_Kelvasto_2.45.txt"; }

    // Declared before the dialog, so the folder and the recorder outlive it; the dialog keeps a
    // pointer to the recorder.
    ScratchFolder temp_;
    RecordingSystem system_;
    exporter::RunFlags flags_;
    std::unique_ptr<app::MainDialog> dialog_;
    int savedLanguage_ = i18n::kReferenceLanguage;
};

TEST_F(LanguageMenuTest, ListsTheLanguagesWithTheCurrentOneGreyedThenTheTranslatorTools) {
    // A value that no menu entry writes here: it must still be stored after the menu is dismissed.
    settings::WriteProgramInt(settings::kLanguageKey, 77);
    ChooseFromLanguageMenu(0);
    ASSERT_EQ(system_.shownMenus.size(), 1u);
    EXPECT_EQ(system_.owners[0], Window());
    const std::vector<MenuItem>& items = system_.shownMenus[0];

    std::vector<int> languages;
    for (int i = 0; i < i18n::LanguageCount(); ++i) {
        const char16_t* name = i18n::LanguageName(i);
        // The same limit as the menu's own: names of at least six characters are listed.
        if (name && std::u16string_view(name).size() > 5) languages.push_back(i);
    }
    // The pack's languages fit in one column: no break entry.
    ASSERT_LE(languages.size(), 20u);
    ASSERT_GE(languages.size(), 2u);
    // Three more than the languages: the separator and the two translator tools.
    ASSERT_EQ(items.size(), languages.size() + 3);
    for (std::size_t i = 0; i < languages.size(); ++i) {
        const int language = languages[i];
        SCOPED_TRACE(language);
        // The id is 10 plus the section index even when an earlier section is skipped.
        EXPECT_EQ(items[i].id, static_cast<UINT>(10 + language));
        EXPECT_EQ(items[i].text, std::u16string(i18n::LanguageName(language)) + u" / " +
                                     Number(i18n::Completeness(language)) + u" %");
        EXPECT_EQ((items[i].state & MF_GRAYED) != 0, language == i18n::kReferenceLanguage);
        EXPECT_EQ(items[i].state & MF_MENUBARBREAK, 0u);
    }
    const std::u16string english = i18n::LanguageName(i18n::kReferenceLanguage);
    // The name holds a tab, so the text comparison above also proves that the menu entry keeps it.
    EXPECT_NE(english.find(u'\t'), std::u16string::npos);
    EXPECT_EQ(i18n::Completeness(i18n::kReferenceLanguage), 100);

    const std::size_t tools = languages.size();
    EXPECT_NE(items[tools].state & MF_SEPARATOR, 0u);
    EXPECT_EQ(items[tools + 1].id, static_cast<UINT>(IDM_TRANSLATE));
    EXPECT_EQ(items[tools + 1].text, u"Translate");
    EXPECT_EQ(items[tools + 2].id, static_cast<UINT>(IDM_LOAD_LANGUAGE_FILE));
    EXPECT_EQ(items[tools + 2].text, u"Load from File (Unicode)");

    // Dismissing the menu changes nothing.
    EXPECT_EQ(i18n::CurrentLanguage(), i18n::kReferenceLanguage);
    EXPECT_EQ(settings::ReadProgramInt(settings::kLanguageKey, -1), 77);
    EXPECT_TRUE(system_.boxes.empty());
    EXPECT_TRUE(system_.opened.empty());
    EXPECT_EQ(system_.fileDialogs, 0);
}

TEST_F(LanguageMenuTest, ChoosingGermanRelabelsTheDialogAtOnceAndStoresLng) {
    // The pack must have German as section 0, with a text 60 unlike the English one; otherwise the
    // label checks could pass without any relabelling.
    ASSERT_NE(i18n::LanguageName(0), nullptr);
    ASSERT_TRUE(std::u16string_view(i18n::LanguageName(0)).starts_with(u"Deutsch"));
    ASSERT_NE(i18n::LanguageText(0, 60), nullptr);
    ASSERT_NE(std::u16string(i18n::LanguageText(0, 60)), std::u16string(i18n::LanguageText(1, 60)));
    // Switched on beforehand so that the choice of a language can be seen to switch it off.
    i18n::SetLoadedFileActive(true);

    ChooseFromLanguageMenu(10);
    EXPECT_EQ(i18n::CurrentLanguage(), 0);
    EXPECT_FALSE(i18n::LoadedFileActive());
    EXPECT_EQ(settings::ReadProgramInt(settings::kLanguageKey, -1), 0);
    // Text ids of the tabs from left to right; they are not in ascending order.
    const int tabTexts[] = {60, 61, 65, 62};
    for (int tab = 0; tab < 4; ++tab) {
        SCOPED_TRACE(tab);
        EXPECT_EQ(Tab(tab), i18n::LanguageText(0, tabTexts[tab]));
    }
    const struct {
        int control;
        int text;
    } buttons[] = {{IDC_RESET, 9}, {IDC_EXPORT_ALL, 29}, {IDC_EXPORT_ALL_PLUS, 57}, {IDC_IMPORT, 64}, {IDC_STOP, 7}};
    for (const auto& button : buttons) {
        SCOPED_TRACE(button.control);
        EXPECT_EQ(ControlText(button.control), i18n::GetText(button.text));
        // Compared with the pack itself as well: GetText alone would also match if both it and the
        // dialog still used another language.
        EXPECT_EQ(ControlText(button.control), i18n::LanguageText(0, button.text));
    }
    EXPECT_EQ(app_tests::WindowText(GetDlgItem(dialog_->Filters().Window(), IDC_DOCUMENTS_GROUP)),
              i18n::GetText(130));
    EXPECT_EQ(ControlText(IDC_LANGUAGE), u"\u00BB\u00BB LNG \u00AB\u00AB");

    // The German entry is now the greyed one.
    ChooseFromLanguageMenu(0);
    ASSERT_EQ(system_.shownMenus.size(), 2u);
    EXPECT_NE(system_.shownMenus[1][0].state & MF_GRAYED, 0u);
    EXPECT_EQ(system_.shownMenus[1][0].id, 10u);
}

TEST_F(LanguageMenuTest, TranslateWritesTheTemplateIntoTheTempFolderAndOpensIt) {
    // An older, longer template of the same name is replaced, not overwritten in part.
    const std::filesystem::path file = temp_.Path() / "translate_Kelvasto_2.45.txt";
    // Far longer than the template, so any rest of the old file would show up in the byte
    // comparison.
    testing_files::WriteBytes(file, std::vector<std::uint8_t>(2000000, 'x'));
    ASSERT_NE(i18n::GetProductText(19), nullptr);
    ASSERT_EQ(std::u16string(i18n::GetProductText(19)), u"Kelvasto 2.45");

    ChooseFromLanguageMenu(IDM_TRANSLATE);
    ASSERT_EQ(system_.opened.size(), 1u);
    EXPECT_EQ(system_.opened[0], TemplatePath());

    const std::vector<std::uint8_t> bytes = testing_files::ReadBytes(file);
    std::u16string expected =
        u"\r\nPlease don't forget! Write in e-mail subject: Strings for: Kelvasto 2.45 and Language Name : "
        u"German / Deutsch \r\n\r\n";
    expected += i18n::GetProductText(25);
    expected += u"\r\n\r\n##=";
    expected += i18n::LanguageName(1);
    expected += u"\r\n\r\n";
    expected += i18n::ReferenceSectionText();
    expected += u"\r\n\r\n";
    const std::vector<std::uint8_t> expectedBytes = platform::Utf16LeFileBytes(expected);
    // The first bytes are checked by hand, as the expected bytes come from the program's own
    // encoder: the byte order mark FF FE, then CR and LF with the low byte first.
    ASSERT_GE(bytes.size(), 6u);
    EXPECT_EQ(bytes[0], 0xFF);
    EXPECT_EQ(bytes[1], 0xFE);
    EXPECT_EQ(bytes[2], '\r');
    EXPECT_EQ(bytes[3], 0);
    EXPECT_EQ(bytes[4], '\n');
    EXPECT_EQ(bytes, expectedBytes);
    // An empty reference section would make the comparison above pass with hardly any content.
    EXPECT_GT(i18n::ReferenceSectionText().size(), 1000u);
    EXPECT_TRUE(system_.boxes.empty());
}

TEST_F(LanguageMenuTest, LoadedFileTextsReplaceThePackUntilALanguageIsChosen) {
    // Two texts; the last line without a line break is lost.
    const std::u16string text = u"60=Optionen aus Datei\r\n9=Neu aus Datei\r\n29=lost";
    system_.file = temp_.Write(u"mine.txt", platform::Utf16LeFileBytes(text));

    ChooseFromLanguageMenu(IDM_LOAD_LANGUAGE_FILE);
    EXPECT_EQ(system_.fileDialogs, 1);
    EXPECT_TRUE(i18n::LoadedFileActive());
    EXPECT_EQ(Tab(0), u"Optionen aus Datei");
    EXPECT_EQ(ControlText(IDC_RESET), u"Neu aus Datei");
    // An id the file lacks shows its number; the text does not fall back to the pack.
    EXPECT_EQ(Tab(1), u"Str:61?");
    // Id 29 stands on the last line, which has no line break, so it counts as missing.
    EXPECT_EQ(ControlText(IDC_EXPORT_ALL), u"Str:29?");
    EXPECT_EQ(app_tests::WindowText(GetDlgItem(dialog_->Filters().Window(), IDC_IMAGES_GROUP)), u"Str:131?");

    // The report: the share present, then the English texts of the first nine missing ids, then
    // the rest by number.
    ASSERT_EQ(system_.boxes.size(), 1u);
    EXPECT_EQ(system_.boxes[0].second, u"Translate");
    // The expected report is worked out from the English section, apart from the code under test.
    int total = 0;
    int present = 0;
    std::vector<int> missing;
    for (int id = 0; id < 256; ++id) {
        const char16_t* english = i18n::LanguageText(1, id);
        if (!english || !english[0]) continue;
        ++total;
        if (id == 60 || id == 9) {
            ++present;
        } else {
            missing.push_back(id);
        }
    }
    ASSERT_EQ(present, 2);
    // Enough missing ids to reach the part of the report that gives numbers without texts.
    ASSERT_GT(missing.size(), 10u);
    // Integer division truncates as the report does: 2 of 120 texts give 1 %.
    std::u16string report = Number(present * 100 / total) + u" %\n\nmiss:\n";
    for (std::size_t i = 0; i < 9; ++i) report += Number(missing[i]) + u"=" + i18n::LanguageText(1, missing[i]) + u"\n";
    report += u"...and...\n";
    for (std::size_t i = 9; i < missing.size(); ++i) report += Number(missing[i]) + u",";
    EXPECT_EQ(system_.boxes[0].first, report);

    // Choosing a language ends the loaded texts.
    ChooseFromLanguageMenu(10 + i18n::kReferenceLanguage);
    EXPECT_FALSE(i18n::LoadedFileActive());
    EXPECT_EQ(Tab(0), i18n::LanguageText(1, 60));
    EXPECT_EQ(ControlText(IDC_EXPORT_ALL), i18n::LanguageText(1, 29));
}

// The round trip: what the export writes must give each reference text back when it is read, so
// the report has no "miss:" part.
TEST_F(LanguageMenuTest, TheExportedTemplateLoadsAsComplete) {
    ChooseFromLanguageMenu(IDM_TRANSLATE);
    system_.file = TemplatePath();
    ChooseFromLanguageMenu(IDM_LOAD_LANGUAGE_FILE);
    ASSERT_EQ(system_.boxes.size(), 1u);
    EXPECT_EQ(system_.boxes[0].first, u"100 %");
    EXPECT_EQ(Tab(0), i18n::LanguageText(1, 60));
}

TEST_F(LanguageMenuTest, AMissingFileReportsNothingPresentAndACancelShowsNoReport) {
    // The cancelled dialog comes first, while no file has been loaded; the flag checked below
    // would already be set after the second half.
    system_.file = std::nullopt;
    ChooseFromLanguageMenu(IDM_LOAD_LANGUAGE_FILE);
    EXPECT_EQ(system_.fileDialogs, 1);
    EXPECT_TRUE(system_.boxes.empty());
    EXPECT_FALSE(i18n::LoadedFileActive());

    // The path is given but nothing can be read there, which counts as an empty file: the loaded
    // texts become active and the tab shows its number.
    system_.file = system_.tempFolder + u"no such file.txt";
    ChooseFromLanguageMenu(IDM_LOAD_LANGUAGE_FILE);
    ASSERT_EQ(system_.boxes.size(), 1u);
    EXPECT_TRUE(system_.boxes[0].first.starts_with(u"0 %\n\nmiss:\n")) << platform::Utf16ToUtf8(system_.boxes[0].first);
    EXPECT_TRUE(i18n::LoadedFileActive());
    EXPECT_EQ(Tab(0), u"Str:60?");
}

}  // namespace
