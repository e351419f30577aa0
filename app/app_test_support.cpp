/*
 * Sets up the process for window tests and gives them ways to drive and read real controls.
 * PrepareProcess comes first, since it registers the control classes, loads the language and
 * points the settings at a scratch folder. The tests then send input with DropFiles, let posted
 * work run through PumpMessages, and compare the text that the readers fetch by window message.
 * The readers convert the controls' wide text to UTF-16 strings, and some return a marker text
 * when the item does not exist.
 */
#include "app/app_test_support.h"

#include <commctrl.h>
#include <ole2.h>
#include <shlobj.h>

#include <cstring>
#include <filesystem>
#include <memory>

#include "catalogue/image_scan.h"
#include "i18n/language_pack.h"
#include "platform/win32/wide.h"
#include "settings/settings_store.h"
#include "tests/zip_builder.h"

namespace app_tests {
namespace {

// Swallows message boxes and address openings, so no test waits for a user or starts another
// program.
class QuietDesktop final : public platform::Desktop {
public:
    void ShowMessageBox(std::u16string_view, std::u16string_view) override {}
    void OpenAddress(std::u16string_view) override {}
};

}  // namespace

void PrepareProcess() {
    // The initialiser of a function-local static runs once, even with several threads, so later
    // calls return without repeating the set-up.
    static const bool prepared = [] {
        INITCOMMONCONTROLSEX controls{};
        controls.dwSize = sizeof(controls);
        controls.dwICC = ICC_LISTVIEW_CLASSES | ICC_BAR_CLASSES | ICC_TAB_CLASSES | ICC_PROGRESS_CLASS;
        InitCommonControlsEx(&controls);
        OleInitialize(nullptr);
        i18n::ChooseDefaultLanguage();
        i18n::LoadLanguagePack();
        // The settings file and the extracted images stay out of the user's folders.
        static testing_files::ScratchFolder folder;
        const std::u16string root = testing_files::ToProgramPath(folder.Path());
        settings::SettingsEnvironment environment;
        environment.modulePath = root + u"\\program\\Kelvasto.exe";
        environment.tempFolder = root + u"\\temp";
        environment.appDataFolder = root + u"\\appdata";
        // A fixed clock keeps results that depend on the time the same from run to run.
        environment.currentTime = [] { return std::int64_t{1700000000}; };
        // The folders are made before their paths are handed to ResolveSettingsLocation.
        std::filesystem::create_directories(folder.Path() / "appdata");
        std::filesystem::create_directories(folder.Path() / "temp");
        // A settings write error must not open a modal box in a test.
        static QuietDesktop desktop;
        // Static like the desktop it refers to, so both outlive this lambda.
        static settings::WriteErrorReport report(desktop);
        settings::ResolveSettingsLocation(environment, report);
        catalogue::SetTempImageFolder(root + u"\\images\\");
        return true;
    }();
    // Only the initialisation matters; the cast keeps the compiler from reporting an unused
    // variable.
    static_cast<void>(prepared);
}

void PumpMessages() {
    MSG message{};
    // PeekMessageW returns at once when the queue is empty. A WM_QUIT is removed like any other
    // message and does not end the loop.
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

void DropFiles(HWND window, const std::vector<std::u16string>& paths) {
    // Each path ends with a null and one more null ends the list. For "C:\a" and "C:\b" that is 5
    // + 5 + 1 = 11 units, or 22 bytes after the header.
    std::u16string list;
    for (const std::u16string& path : paths) {
        list += path;
        list += u'\0';
    }
    list += u'\0';
    const std::size_t bytes = sizeof(DROPFILES) + list.size() * sizeof(char16_t);
    // GHND gives movable, zeroed memory, so the drop point and the non-client flag of the header
    // stay 0.
    const HGLOBAL memory = GlobalAlloc(GHND, bytes);
    if (!memory) return;
    auto* header = static_cast<DROPFILES*>(GlobalLock(memory));
    // The offset of the list from the start of the block; the list follows the header directly.
    header->pFiles = sizeof(DROPFILES);
    header->fWide = TRUE;
    std::memcpy(reinterpret_cast<char*>(header) + sizeof(DROPFILES), list.data(), list.size() * sizeof(char16_t));
    GlobalUnlock(memory);
    // The receiver releases the block with DragFinish, as with a drop from the shell.
    SendMessageW(window, WM_DROPFILES, reinterpret_cast<WPARAM>(memory), 0);
}

int ListRowCount(HWND list) { return static_cast<int>(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0)); }

std::u16string ListItemText(HWND list, int row, int column) {
    wchar_t buffer[1024] = {};
    LVITEMW item{};
    item.iSubItem = column;
    item.pszText = buffer;
    item.cchTextMax = 1024;
    // The message returns the number of characters copied. The text is read through item.pszText
    // rather than buffer, because a list view may point it at its own storage.
    const LRESULT length = SendMessageW(list, LVM_GETITEMTEXTW, row, reinterpret_cast<LPARAM>(&item));
    return platform::FromWide(std::wstring_view(item.pszText, static_cast<std::size_t>(length)));
}

std::u16string ColumnTitle(HWND list, int column) {
    wchar_t buffer[256] = {};
    LVCOLUMNW info{};
    info.mask = LVCF_TEXT;
    info.pszText = buffer;
    info.cchTextMax = 256;
    // The marker text tells a missing column from one with an empty title.
    if (!SendMessageW(list, LVM_GETCOLUMNW, column, reinterpret_cast<LPARAM>(&info))) return u"<no column>";
    return platform::FromWide(info.pszText);
}

std::u16string StatusBarText(HWND statusBar) {
    // The low word is the length and the high word is the drawing style, which must be cut off.
    const LRESULT length = LOWORD(SendMessageW(statusBar, SB_GETTEXTLENGTHW, 0, 0));
    // The extra character takes the terminator that the control writes; the resize afterwards
    // removes it.
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    SendMessageW(statusBar, SB_GETTEXTW, 0, reinterpret_cast<LPARAM>(text.data()));
    text.resize(static_cast<std::size_t>(length));
    return platform::FromWide(text);
}

std::u16string WindowText(HWND window) {
    const int length = GetWindowTextLengthW(window);
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    // GetWindowTextLengthW may report more than the real length, so the count actually copied
    // decides the final size.
    const int copied = GetWindowTextW(window, text.data(), length + 1);
    text.resize(static_cast<std::size_t>(copied));
    return platform::FromWide(text);
}

std::u16string TabLabel(HWND tabs, int index) {
    wchar_t buffer[256] = {};
    TCITEMW item{};
    item.mask = TCIF_TEXT;
    item.pszText = buffer;
    item.cchTextMax = 256;
    if (!SendMessageW(tabs, TCM_GETITEMW, index, reinterpret_cast<LPARAM>(&item))) return u"<no tab>";
    return platform::FromWide(item.pszText);
}

std::u16string WriteDocument(const testing_files::ScratchFolder& folder, std::u16string_view name,
                             const std::vector<Entry>& entries) {
    testing_files::ZipBuilder zip;
    // The entries go into the archive in the order given.
    for (const Entry& entry : entries) zip.AddFile(entry.name, testing_files::ToBytes(entry.data));
    return folder.Write(name, zip.Finish());
}

}  // namespace app_tests
