#include "app/program_menu.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/app_test_support.h"
#include "catalogue/image_scan.h"
#include "i18n/language_pack.h"
#include "platform/win32/wide.h"
#include "settings/settings_catalogue.h"
#include "settings/settings_store.h"
#include "shell/recording_machine.h"
#include "shell/web_links.h"
#include "tests/test_files.h"

namespace {

using testing_files::ScratchFolder;

// What a user sees of one menu entry.
struct Entry {
    // Win32 gives an entry that opens a submenu the id 0xFFFFFFFF, so such entries are told apart
    // by their submenu handle instead.
    UINT id;
    // The raw GetMenuState value. For an entry with a submenu the flags sit in the low byte and
    // the submenu's item count in the next byte.
    UINT state;
    std::u16string text;
    HMENU submenu;
};

// Reads by position, because separators and submenu entries have no id of their own to look up.
// For a null or invalid handle GetMenuItemCount returns -1, so the loop does not run and the
// result is empty.
std::vector<Entry> ReadMenu(HMENU menu) {
    std::vector<Entry> entries;
    const int count = GetMenuItemCount(menu);
    for (int i = 0; i < count; ++i) {
        wchar_t text[512] = {};
        // Separators have no string, so the zeroed buffer yields empty text for them. Labels
        // beyond 511 characters would be cut.
        GetMenuStringW(menu, static_cast<UINT>(i), text, 512, MF_BYPOSITION);
        entries.push_back({GetMenuItemID(menu, i), GetMenuState(menu, static_cast<UINT>(i), MF_BYPOSITION),
                           platform::FromWide(text), GetSubMenu(menu, i)});
    }
    return entries;
}

// Meant for entries without a submenu. With one, the item count shares these bits: 26 items give
// 0x1A00, which contains MF_SEPARATOR (0x800).
bool IsSeparator(const Entry& entry) { return (entry.state & MF_SEPARATOR) != 0; }

// The item must exist. For an unknown id GetMenuState returns all bits set, which would read as
// marked, so check with Present() first where an item may be missing. Looking up by command also
// searches submenus.
bool Marked(HMENU menu, int id) { return (GetMenuState(menu, static_cast<UINT>(id), MF_BYCOMMAND) & MF_CHECKED) != 0; }

// GetMenuState reports a missing item as -1, that is 0xFFFFFFFF as a UINT. A plain item without
// flags gives 0, so the test has to be against -1 and not against zero.
bool Present(HMENU menu, int id) {
    return GetMenuState(menu, static_cast<UINT>(id), MF_BYCOMMAND) != static_cast<UINT>(-1);
}

// Cuts before the last backslash, so "C:\a\b.exe" gives "C:\a" with no trailing separator. Without
// a backslash the whole text comes back, since rfind then returns npos.
std::u16string FolderOf(const std::u16string& path) { return path.substr(0, path.rfind(u'\\')); }

// Wine's ntdll exports wine_get_version and the one in Windows does not, so finding the export is
// enough and it need not be called.
bool RunsUnderWine() {
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

// The dialog's side as a recorder: every request the menu makes of it.
class RecordingHost final : public app::ProgramMenuHost {
public:
    // Not recorded, so asking for the owner does not count as a request in NothingAsked().
    HWND MenuOwner() override { return owner; }
    void ShowMessageList(bool shown) override { messageList.push_back(shown); }
    void RepaintChrome() override { ++repaints; }
    // The view is copied into a string of its own, so the record outlives the buffer the menu
    // passed in.
    void OpenWithShell(std::u16string_view path) override { opened.emplace_back(path); }
    void ShowInfoBox(std::u16string_view text, std::u16string_view caption) override {
        boxes.emplace_back(text, caption);
    }
    // Records the exit code and returns without ending the process, which lets a test go on using
    // the same menu after a restart request.
    void RestartProgram(int exitCode) override { restarts.push_back(exitCode); }

    // Must cover each recorded request. A new recorder added to this class has to be added here
    // too, or tests that expect silence would miss it.
    bool NothingAsked() const {
        return messageList.empty() && repaints == 0 && opened.empty() && boxes.empty() && restarts.empty();
    }

    // Null until a test sets a window. Attach() then fails, while building the menu and running
    // commands work without an owner.
    HWND owner = nullptr;
    // One element per call, oldest first, so tests can check the order of show and hide as well as
    // the last state.
    std::vector<bool> messageList;
    int repaints = 0;
    std::vector<std::u16string> opened;
    std::vector<std::pair<std::u16string, std::u16string>> boxes;
    std::vector<int> restarts;
};

// Kept apart from the host recorder so a test can tell which way a request went: web addresses
// arrive here, folders and the info box at the host.
class RecordingDesktop final : public platform::Desktop {
public:
    // Drops the caption. The tests only need to know whether a box was asked for here.
    void ShowMessageBox(std::u16string_view text, std::u16string_view) override { boxes.emplace_back(text); }
    void OpenAddress(std::u16string_view address) override { opened.emplace_back(address); }

    std::vector<std::u16string> boxes;
    std::vector<std::u16string> opened;
};

class ProgramMenuTest : public testing::Test {
protected:
    // The current values are saved before the language is switched. Turning the loaded language
    // file off as well makes the labels come from the shipped English texts.
    void SetUp() override {
        app_tests::PrepareProcess();
        savedLanguage_ = i18n::CurrentLanguage();
        i18n::SetCurrentLanguage(i18n::kReferenceLanguage);
        i18n::SetLoadedFileActive(false);
        savedShowWarningList_ = settings::Settings().showWarningList.value;
        savedTempImageFolder_ = catalogue::TempImageFolder();
    }
    // The menu goes first, while the state it was used with is still in place. The stored
    // "soft_paint" and "disable_dark_theme" values are not put back here, so a test that depends
    // on one writes it beforehand.
    void TearDown() override {
        menu_.reset();
        i18n::SetCurrentLanguage(savedLanguage_);
        i18n::SetLoadedFileActive(false);
        settings::Settings().showWarningList.value = savedShowWarningList_;
        catalogue::SetTempImageFolder(savedTempImageFolder_);
    }

    app::ProgramMenu& MakeMenu(bool darkMode) {
        menu_ = std::make_unique<app::ProgramMenu>(host_, darkMode, desktop_);
        // Nothing the shell commands do reaches the machine, the user's Send-To folder or a real
        // message box.
        shell::ShellCommands& commands = menu_->Shell();
        commands.SetMachine(machine_);
        commands.SetSendToFolder(testing_files::ToProgramPath(shellFolder_.Path()));
        commands.SetProgramPath(testing_files::ToProgramPath(shellFolder_.Path() / "Kelvasto.exe"));
        commands.SetTempFolder(testing_files::ToProgramPath(shellFolder_.Path()) + u"\\");
        commands.SetAsker([this](HWND, std::u16string_view text, std::u16string_view caption, UINT) {
            questions_.emplace_back(std::u16string(text) + u" | " + std::u16string(caption));
            return IDNO;
        });
        commands.SetQuit([this] { ++quits_; });
        return *menu_;
    }
    HMENU Popup() const { return menu_->ProgramPopup(); }

    RecordingHost host_;
    RecordingDesktop desktop_;
    shell::RecordingMachine machine_;
    ScratchFolder shellFolder_;
    std::vector<std::u16string> questions_;
    int quits_ = 0;
    std::unique_ptr<app::ProgramMenu> menu_;
    int savedLanguage_ = i18n::kReferenceLanguage;
    int savedShowWarningList_ = 0;
    std::u16string savedTempImageFolder_;
};

// One expected row of a menu: an item with its id and English label, a separator, or a submenu.
struct Expected {
    enum Kind { kItem, kSeparator, kSubmenu } kind;
    // Compared for items alone. Separators and submenus carry 0 here as a filler.
    int id;
    std::u16string text;
};

// A size mismatch ends this helper before any row is indexed, but the calling test carries on
// after it returns.
void ExpectMenu(HMENU menu, const std::vector<Expected>& expected) {
    const std::vector<Entry> entries = ReadMenu(menu);
    ASSERT_EQ(entries.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "position " << i << ", id " << expected[i].id);
        switch (expected[i].kind) {
            case Expected::kSeparator:
                EXPECT_TRUE(IsSeparator(entries[i]));
                break;
            case Expected::kSubmenu:
                // The id is not compared, as Win32 has none for a submenu entry. What the submenu
                // holds is checked by a separate call.
                EXPECT_NE(entries[i].submenu, nullptr);
                EXPECT_EQ(entries[i].text, expected[i].text);
                break;
            case Expected::kItem:
                EXPECT_FALSE(IsSeparator(entries[i]));
                EXPECT_EQ(entries[i].submenu, nullptr);
                EXPECT_EQ(entries[i].id, static_cast<UINT>(expected[i].id));
                EXPECT_EQ(entries[i].text, expected[i].text);
                // An item that is present must also be selectable, even when its command does
                // nothing yet.
                EXPECT_EQ(entries[i].state & (MF_GRAYED | MF_DISABLED), 0u);
                break;
        }
    }
}

// The ids are written as numbers and not as the header's constants, so a changed constant fails
// here. There are 26 rows with the dark mode and 25 without.
std::vector<Expected> ExpectedProgramPopup(bool darkMode) {
    std::vector<Expected> rows = {
        {Expected::kItem, 32776, u"Info"},
        {Expected::kSeparator, 0, {}},
        {Expected::kItem, 32797, u"Add to Send-To Explorer-Context Menu"},
        {Expected::kItem, 32799, u"Edit Send-To"},
        {Expected::kSeparator, 0, {}},
        {Expected::kItem, 32811, u"Add to Explorer context menu"},
        {Expected::kItem, 34446, u"Show info list view"},
        {Expected::kSeparator, 0, {}},
        {Expected::kItem, 34444, u"Uninstall"},
        {Expected::kSeparator, 0, {}},
        {Expected::kItem, 55305, u"Dark Theme"},
        {Expected::kItem, 55306, u"Gradient Paint"},
        {Expected::kSeparator, 0, {}},
        {Expected::kSubmenu, 0, u"Folder"},
        {Expected::kSeparator, 0, {}},
        {Expected::kItem, 32921, u"Activate protected folder access (Defender)"},
        {Expected::kSeparator, 0, {}},
        {Expected::kItem, 32794, u"FAQ"},
        {Expected::kItem, 32793, u"Donate"},
        {Expected::kItem, 32795, u"Kelvasto Homepage"},
        {Expected::kItem, 129, u"License"},
        {Expected::kSeparator, 0, {}},
        {Expected::kItem, 32922, u"Recommend Kelvasto"},
        {Expected::kItem, 32923, u"Send Kelvasto via e-mail"},
        {Expected::kSeparator, 0, {}},
        {Expected::kItem, 2, u"Exit"},
    };
    // Only the one row goes. "Gradient Paint" stays between the same two separators, so no two
    // separators end up next to each other.
    if (!darkMode) std::erase_if(rows, [](const Expected& row) { return row.id == 55305; });
    return rows;
}

// clang-format off
const std::vector<Expected> kFolderMenu = {
    {Expected::kItem, 32918, u"Kelvasto.exe/.."},
    {Expected::kItem, 32919, u"Kelvasto.ini/.."},
    {Expected::kItem, 32920, u"Kelvasto.ini"},
    {Expected::kSeparator, 0, {}},
    {Expected::kItem, 34445, u"Temp folder"},
};
// clang-format on

HMENU FolderMenu(HMENU popup) {
    // Takes the first submenu, which is enough as the program popup has just one. The handle still
    // belongs to the menu and must not be destroyed by the caller.
    for (const Entry& entry : ReadMenu(popup)) {
        if (entry.submenu) return entry.submenu;
    }
    return nullptr;
}

TEST_F(ProgramMenuTest, BarHasOneKelvastoEntryWithTheItemsInOrderAndEnglishLabels) {
    for (const bool darkMode : {true, false}) {
        SCOPED_TRACE(darkMode ? "with dark mode" : "without dark mode");
        // The second pass destroys the menu of the first, so all handles are read anew inside the
        // loop.
        app::ProgramMenu& menu = MakeMenu(darkMode);
        ASSERT_NE(menu.MenuBar(), nullptr);
        const std::vector<Entry> bar = ReadMenu(menu.MenuBar());
        ASSERT_EQ(bar.size(), 1u);
        EXPECT_EQ(bar[0].text, u"Kelvasto");
        // The bar's entry must open the very handle that ProgramPopup() returns, since
        // OnInitMenuPopup() recognises the popup by that handle.
        EXPECT_EQ(bar[0].submenu, menu.ProgramPopup());
        EXPECT_EQ(menu.DarkThemeItemPresent(), darkMode);

        ExpectMenu(Popup(), ExpectedProgramPopup(darkMode));
        const HMENU folder = FolderMenu(Popup());
        ASSERT_NE(folder, nullptr);
        ExpectMenu(folder, kFolderMenu);
    }
}

TEST_F(ProgramMenuTest, EmailLabelsNameTheProgramInPlaceOfThePlaceholder) {
    // The shipped pack already spells the name out; a language file may use the placeholder.
    ASSERT_TRUE(i18n::SetLoadedFileText(u"242=Tell a friend about #AP#\n243=#AP# by mail (#AP#)\n28=Quit #AP#\n"));
    // Has to come before MakeMenu(), which copies the labels into the Win32 items.
    i18n::SetLoadedFileActive(true);
    MakeMenu(false);
    EXPECT_EQ(app::ProgramMenuLabel(app::kMenuRecommend), u"Tell a friend about Kelvasto");
    EXPECT_EQ(app::ProgramMenuLabel(app::kMenuSendProgram), u"Kelvasto by mail (Kelvasto)");
    // Only the two e-mail labels know the placeholder.
    EXPECT_EQ(app::ProgramMenuLabel(app::kMenuExit), u"Quit #AP#");

    const std::vector<Entry> entries = ReadMenu(Popup());
    ASSERT_GE(entries.size(), 4u);
    // Counted from the end: last is Exit, last - 1 the separator, last - 2 the send item and last
    // - 3 the recommend item. The size check above keeps last - 3 from wrapping below zero.
    const std::size_t last = entries.size() - 1;
    EXPECT_EQ(entries[last - 3].text, u"Tell a friend about Kelvasto");
    EXPECT_EQ(entries[last - 2].text, u"Kelvasto by mail (Kelvasto)");
    // An id the file lacks shows the loaded-file marker, not the English text.
    EXPECT_EQ(entries[0].text, u"Str:36?");
    // 1014 is not one of the menu's ids, so the label is empty and not the marker for a missing
    // text.
    EXPECT_EQ(app::ProgramMenuLabel(1014), u"");
}

// The dark theme setting is stored as "disable", so its mark is the reverse of the others: stored
// 0 sets it, while 1 and 7 clear it. The value 7 shows that anything but 0 counts as on.
TEST_F(ProgramMenuTest, MarksFollowTheSettingsWhenThePopupOpens) {
    app::ProgramMenu& menu = MakeMenu(true);
    const struct {
        int value;
        bool messageList;
        bool gradient;
        bool darkTheme;
    } cases[] = {
        {0, false, false, true},
        {1, true, true, false},
        {7, true, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        // This one is changed in memory and not in the file, because its mark follows the loaded
        // settings. The other two marks follow the stored values.
        settings::Settings().showWarningList.value = c.value;
        ASSERT_TRUE(settings::WriteProgramInt(settings::kSoftPaintKey, c.value));
        ASSERT_TRUE(settings::WriteProgramInt(settings::kDisableDarkThemeKey, c.value));
        // No shortcut, no context-menu entry and no allow-list value: the shell marks are off
        // whatever the items showed before.
        for (const int id : {app::kMenuSendTo, app::kMenuExplorerContextMenu, app::kMenuDefender}) {
            // Sets the mark by hand, so the checks below prove that opening the popup clears it
            // and not merely that it was never set.
            CheckMenuItem(Popup(), static_cast<UINT>(id), MF_BYCOMMAND | MF_CHECKED);
        }
        ASSERT_TRUE(menu.OnInitMenuPopup(Popup()));
        EXPECT_EQ(Marked(Popup(), app::kMenuShowMessageList), c.messageList);
        EXPECT_EQ(Marked(Popup(), app::kMenuGradientPaint), c.gradient);
        EXPECT_EQ(Marked(Popup(), app::kMenuDarkTheme), c.darkTheme);
        EXPECT_FALSE(Marked(Popup(), app::kMenuSendTo));
        EXPECT_FALSE(Marked(Popup(), app::kMenuExplorerContextMenu));
        EXPECT_FALSE(Marked(Popup(), app::kMenuDefender));
    }
    // Other popups (the folder submenu, the bar itself) are not the program menu's: no mark changes.
    settings::Settings().showWarningList.value = 0;
    // The marks are still on from the last case (7) while the setting is now 0. Had either call
    // been treated as the program popup, the message list mark would have gone off.
    EXPECT_FALSE(menu.OnInitMenuPopup(FolderMenu(Popup())));
    EXPECT_FALSE(menu.OnInitMenuPopup(menu.MenuBar()));
    EXPECT_TRUE(Marked(Popup(), app::kMenuShowMessageList));
    EXPECT_TRUE(host_.NothingAsked());
}

TEST_F(ProgramMenuTest, ShowInfoListViewTogglesWritesAndShowsOrHidesTheList) {
    app::ProgramMenu& menu = MakeMenu(false);
    // File and memory start out equal at 0, as they would after a normal start.
    ASSERT_TRUE(settings::WriteProgramInt(u"m_show_warning_list", 0));
    settings::Settings().showWarningList.value = 0;

    ASSERT_TRUE(menu.OnCommand(app::kMenuShowMessageList));
    // The fallback of -1 differs from both valid results, so a value that was never written cannot
    // pass for 1 or 0.
    EXPECT_EQ(settings::ReadProgramInt(u"m_show_warning_list", -1), 1);
    EXPECT_EQ(settings::Settings().showWarningList.value, 1);
    EXPECT_EQ(host_.messageList, std::vector<bool>{true});
    menu.OnInitMenuPopup(Popup());
    EXPECT_TRUE(Marked(Popup(), app::kMenuShowMessageList));

    ASSERT_TRUE(menu.OnCommand(app::kMenuShowMessageList));
    EXPECT_EQ(settings::ReadProgramInt(u"m_show_warning_list", -1), 0);
    EXPECT_EQ(host_.messageList, (std::vector<bool>{true, false}));
    menu.OnInitMenuPopup(Popup());
    EXPECT_FALSE(Marked(Popup(), app::kMenuShowMessageList));

    // Any value but 0 shows the list, so toggling it hides the list.
    settings::Settings().showWarningList.value = 5;
    // The file holds 0 at this point and memory holds 5. A toggle starting from the file would
    // write 1 and show the list, so writing 0 proves that it starts from memory.
    ASSERT_TRUE(menu.OnCommand(app::kMenuShowMessageList));
    EXPECT_EQ(settings::ReadProgramInt(u"m_show_warning_list", -1), 0);
    EXPECT_EQ(host_.messageList.back(), false);
    EXPECT_EQ(host_.repaints, 0);
    EXPECT_TRUE(host_.restarts.empty());
}

// The toggle maps 0 to 1 and anything else to 0, so 3 and -1 both become 0. It does not flip a bit
// or negate the number.
TEST_F(ProgramMenuTest, GradientPaintTogglesWritesAndRepaints) {
    app::ProgramMenu& menu = MakeMenu(false);
    const struct {
        int stored;
        int written;
    } cases[] = {{1, 0}, {0, 1}, {3, 0}, {-1, 0}};
    int repaints = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        ASSERT_TRUE(settings::WriteProgramInt(u"soft_paint", c.stored));
        ASSERT_TRUE(menu.OnCommand(app::kMenuGradientPaint));
        EXPECT_EQ(settings::ReadProgramInt(u"soft_paint", 99), c.written);
        // The count runs on across the cases, so each toggle must cause exactly one more repaint.
        EXPECT_EQ(host_.repaints, ++repaints);
        menu.OnInitMenuPopup(Popup());
        EXPECT_EQ(Marked(Popup(), app::kMenuGradientPaint), c.written != 0);
    }
    EXPECT_TRUE(host_.messageList.empty());
    EXPECT_TRUE(host_.restarts.empty());
}

TEST_F(ProgramMenuTest, DarkThemeTogglesWritesAndRestartsWithItsExitCode) {
    app::ProgramMenu& menu = MakeMenu(true);
    ASSERT_TRUE(Present(Popup(), app::kMenuDarkTheme));
    ASSERT_TRUE(settings::WriteProgramInt(u"disable_dark_theme", 0));

    ASSERT_TRUE(menu.OnCommand(app::kMenuDarkTheme));
    EXPECT_EQ(settings::ReadProgramInt(u"disable_dark_theme", -1), 1);
    // Compared with the number itself, so a change to kDarkThemeRestartExitCode shows up here.
    EXPECT_EQ(host_.restarts, std::vector<int>{65278});

    ASSERT_TRUE(menu.OnCommand(app::kMenuDarkTheme));
    EXPECT_EQ(settings::ReadProgramInt(u"disable_dark_theme", -1), 0);
    EXPECT_EQ(host_.restarts, (std::vector<int>{65278, 65278}));
    // The theme takes effect through the restart, so no repaint is asked for.
    EXPECT_EQ(host_.repaints, 0);
}

TEST_F(ProgramMenuTest, DarkThemeIsAbsentWithoutADarkModeAndItsCommandDoesNothing) {
    app::ProgramMenu& menu = MakeMenu(false);
    EXPECT_FALSE(Present(Popup(), app::kMenuDarkTheme));
    EXPECT_TRUE(Present(Popup(), app::kMenuGradientPaint));
    ASSERT_TRUE(settings::WriteProgramInt(u"disable_dark_theme", 0));
    ASSERT_TRUE(settings::WriteProgramInt(u"soft_paint", 1));
    // Opening the popup must still work with the dark theme item missing, and the item next to it
    // must get its mark.
    ASSERT_TRUE(menu.OnInitMenuPopup(Popup()));
    EXPECT_TRUE(Marked(Popup(), app::kMenuGradientPaint));

    // The return value is left open here. What counts is that neither the stored setting nor the
    // host is touched.
    menu.OnCommand(app::kMenuDarkTheme);
    EXPECT_EQ(settings::ReadProgramInt(u"disable_dark_theme", -1), 0);
    EXPECT_TRUE(host_.NothingAsked());
}

TEST_F(ProgramMenuTest, WineOffersNoDarkModeSoTheSystemMenuHasNoDarkThemeItem) {
    if (!RunsUnderWine()) GTEST_SKIP() << "the dark mode depends on the Windows version and the user's theme";
    EXPECT_FALSE(app::SystemOffersDarkMode());
    // Uses the constructor that asks the system itself. The fixture's menu_ stays null in this
    // test, so Popup() must not be used.
    app::ProgramMenu menu(host_);
    EXPECT_FALSE(menu.DarkThemeItemPresent());
    EXPECT_FALSE(Present(menu.ProgramPopup(), app::kMenuDarkTheme));
    EXPECT_TRUE(Present(menu.ProgramPopup(), app::kMenuGradientPaint));
}

TEST_F(ProgramMenuTest, InfoShowsFourParagraphsSeparatedByEmptyLinesUnderOptions) {
    app::ProgramMenu& menu = MakeMenu(false);
    ASSERT_TRUE(menu.OnCommand(app::kMenuInfo));
    ASSERT_EQ(host_.boxes.size(), 1u);
    EXPECT_EQ(host_.boxes[0].second, u"Options");
    const std::u16string& text = host_.boxes[0].first;
    std::u16string expected;
    for (const int id : {1, 2, 3, 4}) {
        const std::u16string paragraph = i18n::GetText(id);
        // An empty paragraph would make the comparison below pass with nothing but blank lines in
        // its place.
        ASSERT_FALSE(paragraph.empty());
        // The blank line follows the fourth paragraph too, so the text ends with "\r\n\r\n".
        expected += paragraph + u"\r\n\r\n";
    }
    EXPECT_EQ(text, expected);
    EXPECT_TRUE(text.starts_with(u"Finding images"));
    EXPECT_TRUE(desktop_.boxes.empty());
}

TEST_F(ProgramMenuTest, InfoTurnsThePacksEscapedLineBreaksIntoRealOnes) {
    // A doubled backslash puts the two characters \n into the pack text, while a plain \n ends an
    // entry. Entry 4 is therefore "six" plus an escaped \r, which becomes "six\r" and then gets
    // the paragraph's own "\r\n\r\n". The lone \n in entry 2 stays a lone \n and is not widened to
    // \r\n.
    ASSERT_TRUE(i18n::SetLoadedFileText(u"1=one\\r\\ntwo\n2=three\\nfour\n3=five\n4=six\\r\n60=About\n"));
    i18n::SetLoadedFileActive(true);
    app::ProgramMenu& menu = MakeMenu(false);
    ASSERT_TRUE(menu.OnCommand(app::kMenuInfo));
    ASSERT_EQ(host_.boxes.size(), 1u);
    EXPECT_EQ(host_.boxes[0].first, u"one\r\ntwo\r\n\r\nthree\nfour\r\n\r\nfive\r\n\r\nsix\r\r\n\r\n");
    EXPECT_EQ(host_.boxes[0].second, u"About");
}

TEST_F(ProgramMenuTest, FolderCommandsOpenTheProgramFolderTheSettingsFolderAndFile) {
    app::ProgramMenu& menu = MakeMenu(false);
    wchar_t module[MAX_PATH] = {};
    // A null module means the running program, here the test executable, which is also what the
    // menu should take as the program file.
    ASSERT_GT(GetModuleFileNameW(nullptr, module, MAX_PATH), 0u);
    const std::u16string programFolder = FolderOf(platform::FromWide(module));
    const std::u16string ini = settings::IniPath();
    ASSERT_TRUE(ini.ends_with(u"\\Kelvasto.ini"));
    // Removes the 13 characters of "\Kelvasto.ini", leaving the folder without a trailing
    // backslash, just as FolderOf() does.
    const std::u16string iniFolder = ini.substr(0, ini.size() - std::u16string_view(u"\\Kelvasto.ini").size());
    // The tests' settings file is not next to the test program: the two folders differ.
    ASSERT_NE(programFolder, iniFolder);

    const struct {
        int id;
        std::u16string path;
    } cases[] = {
        {app::kMenuProgramFolder, programFolder},
        {app::kMenuIniFolder, iniFolder},
        {app::kMenuIniFile, ini},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        host_.opened.clear();
        ASSERT_TRUE(menu.OnCommand(c.id));
        EXPECT_EQ(host_.opened, std::vector<std::u16string>{c.path});
    }
    EXPECT_TRUE(desktop_.opened.empty());
}

TEST_F(ProgramMenuTest, TempFolderIsCreatedWithItsMissingParentsAndOpened) {
    ScratchFolder scratch;
    // None of the three levels exists yet. The trailing backslash is part of the configured path
    // and must reach the shell unchanged.
    const std::u16string folder = testing_files::ToProgramPath(scratch.Path()) + u"\\deep\\er\\Kelvasto\\";
    catalogue::SetTempImageFolder(folder);
    app::ProgramMenu& menu = MakeMenu(false);

    ASSERT_TRUE(menu.OnCommand(app::kMenuTempFolder));
    EXPECT_TRUE(std::filesystem::is_directory(scratch.Path() / "deep" / "er" / "Kelvasto"));
    EXPECT_EQ(host_.opened, std::vector<std::u16string>{folder});

    // An existing folder is opened all the same.
    ASSERT_TRUE(menu.OnCommand(app::kMenuTempFolder));
    EXPECT_EQ(host_.opened.size(), 2u);
}

TEST_F(ProgramMenuTest, WebItemsOpenTheirAddresses) {
    app::ProgramMenu& menu = MakeMenu(false);
    const struct {
        int id;
        shell::WebLink link;
    } cases[] = {
        {app::kMenuFaq, shell::WebLink::kFaq},
        {app::kMenuDonate, shell::WebLink::kDonate},
        {app::kMenuProgramPage, shell::WebLink::kProgramPage},
        {app::kMenuLicense, shell::WebLink::kLicense},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        desktop_.opened.clear();
        ASSERT_TRUE(menu.OnCommand(c.id));
        // The expected address comes from the same lookup the menu uses, so this checks which link
        // belongs to which command and not the address text.
        EXPECT_EQ(desktop_.opened, std::vector<std::u16string>{shell::WebAddress(c.link)});
    }
    // Guards the loop above: if the lookup gave one address for everything, a mixed-up link would
    // go unnoticed.
    EXPECT_NE(shell::WebAddress(shell::WebLink::kFaq), shell::WebAddress(shell::WebLink::kLicense));
    EXPECT_TRUE(host_.NothingAsked());
}

TEST_F(ProgramMenuTest, ShellCommandsActThroughTheShellCommandsAndExitIsLeftToTheDialog) {
    app::ProgramMenu& menu = MakeMenu(true);
    testing_files::WriteBytes(shellFolder_.Path() / "Kelvasto.exe", testing_files::ToBytes("MZ program"));
    host_.owner = reinterpret_cast<HWND>(0x1234);

    // "Edit Send-To" opens the folder the commands use.
    ASSERT_TRUE(menu.OnCommand(app::kMenuEditSendTo));
    ASSERT_EQ(machine_.starts.size(), 1u);
    EXPECT_EQ(machine_.starts[0].verb, u"open");
    EXPECT_EQ(machine_.starts[0].file, testing_files::ToProgramPath(shellFolder_.Path()));
    // Defender: the elevated PowerShell start with the program's path.
    ASSERT_TRUE(menu.OnCommand(app::kMenuDefender));
    ASSERT_EQ(machine_.starts.size(), 2u);
    EXPECT_EQ(machine_.starts[1].verb, u"runas");
    EXPECT_NE(machine_.starts[1].parameters.find(u"Kelvasto.exe'"), std::u16string::npos);
    // Uninstall answered No changes nothing.
    ASSERT_TRUE(menu.OnCommand(app::kMenuUninstall));
    EXPECT_EQ(questions_, std::vector<std::u16string>{u"Are you sure? | Uninstall"});
    EXPECT_EQ(quits_, 0);
    EXPECT_EQ(machine_.starts.size(), 2u);
    // The two mails, owned by the menu's window; the second with the packed program.
    ASSERT_TRUE(menu.OnCommand(app::kMenuRecommend));
    ASSERT_TRUE(menu.OnCommand(app::kMenuSendProgram));
    ASSERT_EQ(machine_.mails.size(), 2u);
    EXPECT_EQ(machine_.mailOwners, (std::vector<shell::WindowHandle>{host_.owner, host_.owner}));
    EXPECT_TRUE(machine_.mails[0].attachmentPath.empty());
    EXPECT_EQ(machine_.mails[1].attachmentName, u"Kelvasto.zip");
    EXPECT_TRUE(std::filesystem::exists(shellFolder_.Path() / "Kelvasto.zip"));
    // Send-To: the shortcut comes and goes, and the mark follows it.
    ASSERT_TRUE(menu.OnCommand(app::kMenuSendTo));
    EXPECT_TRUE(std::filesystem::is_regular_file(shellFolder_.Path() / "Kelvasto.lnk"));
    ASSERT_TRUE(menu.OnInitMenuPopup(Popup()));
    EXPECT_TRUE(Marked(Popup(), app::kMenuSendTo));
    ASSERT_TRUE(menu.OnCommand(app::kMenuSendTo));
    EXPECT_FALSE(std::filesystem::exists(shellFolder_.Path() / "Kelvasto.lnk"));
    ASSERT_TRUE(menu.OnInitMenuPopup(Popup()));
    EXPECT_FALSE(Marked(Popup(), app::kMenuSendTo));

    // Exit runs the dialog's close sequence; other ids are the dialog's own.
    for (const int id : {app::kMenuExit, 0, 1, 1014, 32800, 32802}) {
        SCOPED_TRACE(id);
        EXPECT_FALSE(menu.OnCommand(id));
    }
    EXPECT_TRUE(host_.NothingAsked());
    EXPECT_TRUE(desktop_.opened.empty());
    EXPECT_TRUE(desktop_.boxes.empty());
}

TEST_F(ProgramMenuTest, LanguageChangeRelabelsEveryItemAndKeepsTheMarks) {
    ASSERT_TRUE(std::u16string_view(i18n::LanguageName(0)).starts_with(u"Deutsch"));
    app::ProgramMenu& menu = MakeMenu(true);
    settings::Settings().showWarningList.value = 1;
    ASSERT_TRUE(settings::WriteProgramInt(u"soft_paint", 1));
    menu.OnInitMenuPopup(Popup());

    // Changing the language alone leaves the Win32 items as they were. UpdateTexts() has to
    // follow.
    i18n::SetCurrentLanguage(0);
    menu.UpdateTexts();
    // Reads language 0 directly, whatever the current language is, so the expected texts do not
    // depend on the switch under test.
    const auto german = [](int id) { return std::u16string(i18n::LanguageText(0, id)); };
    // The ones whose German text differs from the English one, so a missed relabel shows.
    ASSERT_NE(german(88), u"Show info list view");
    ASSERT_NE(german(28), u"Exit");
    // The same rows as in English, each label from the German section.
    const struct {
        // Pairs a command id with its text id. FAQ and the three program and settings file entries
        // are left out on purpose of the table, so their rows keep the same text in both
        // languages.
        int id;
        int textId;
    } labels[] = {
        {32776, 36}, {32797, 51}, {32799, 53}, {32811, 92},  {34446, 88},  {34444, 93}, {55305, 244}, {55306, 245},
        {32921, 71}, {32793, 56}, {129, 63},   {32922, 242}, {32923, 243}, {2, 28},     {34445, 85},
    };
    // Takes the rows by value, so the shared kFolderMenu stays in English for other tests.
    const auto relabel = [&](std::vector<Expected> rows) {
        for (Expected& row : rows) {
            if (row.kind == Expected::kSubmenu) row.text = german(70);
            // This label is put together from the program name and text 54, so it cannot come from
            // the table.
            if (row.id == 32795) row.text = u"Kelvasto " + german(54);
            for (const auto& label : labels) {
                if (row.kind == Expected::kItem && row.id == label.id) row.text = german(label.textId);
            }
        }
        return rows;
    };
    ExpectMenu(Popup(), relabel(ExpectedProgramPopup(true)));
    ExpectMenu(FolderMenu(Popup()), relabel(kFolderMenu));
    EXPECT_EQ(ReadMenu(menu.MenuBar())[0].text, u"Kelvasto");
    // The popup was not opened again since the switch, so these marks must have survived the
    // relabelling itself.
    EXPECT_TRUE(Marked(Popup(), app::kMenuShowMessageList));
    EXPECT_TRUE(Marked(Popup(), app::kMenuGradientPaint));

    // And back to English.
    i18n::SetCurrentLanguage(i18n::kReferenceLanguage);
    menu.UpdateTexts();
    ExpectMenu(Popup(), ExpectedProgramPopup(true));
}

TEST_F(ProgramMenuTest, AttachMakesTheBarTheOwnersMenuUntilTheMenuGoes) {
    const HWND window = CreateWindowExW(0, L"STATIC", L"menu owner", WS_OVERLAPPEDWINDOW, 0, 0, 400, 300, nullptr,
                                        nullptr, GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(window, nullptr);
    {
        app::ProgramMenu unattached(host_, false, desktop_);
        // The owner is still null here, so there is no window to take the menu.
        EXPECT_FALSE(unattached.Attach());
    }
    host_.owner = window;
    {
        app::ProgramMenu menu(host_, false, desktop_);
        ASSERT_TRUE(menu.Attach());
        EXPECT_EQ(GetMenu(window), menu.MenuBar());
        // Relabelling an attached bar redraws it and keeps it attached.
        menu.UpdateTexts();
        EXPECT_EQ(GetMenu(window), menu.MenuBar());
    }
    // Destroying the menu object while its window lives must also detach the bar, or the window
    // would keep a dead handle.
    EXPECT_EQ(GetMenu(window), nullptr);
    EXPECT_TRUE(IsWindow(window));
    DestroyWindow(window);

    // A window destroyed first takes the menu with it; the menu object then leaves it alone.
    const HWND second = CreateWindowExW(0, L"STATIC", L"menu owner", WS_OVERLAPPEDWINDOW, 0, 0, 400, 300, nullptr,
                                        nullptr, GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(second, nullptr);
    host_.owner = second;
    // Held by pointer so that the window can be destroyed first and the menu object afterwards.
    auto menu = std::make_unique<app::ProgramMenu>(host_, false, desktop_);
    ASSERT_TRUE(menu->Attach());
    const HMENU bar = menu->MenuBar();
    DestroyWindow(second);
    EXPECT_FALSE(IsMenu(bar));
    // The destructor runs with the window and the bar already gone. It must notice this and not
    // destroy the handle again, as Windows may have given its value to another menu.
    menu.reset();
}

}  // namespace
