// The image list's menu, clipboard copies and drag out of the list, in the real main dialog.
#include <windows.h>
#include <commctrl.h>
#include <shellapi.h>
#include <shlobj.h>
#include <wincrypt.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/app_test_support.h"
#include "app/filter_test_state.h"
#include "app/main_dialog.h"
#include "app/resource_ids.h"
#include "catalogue/image_scan.h"
#include "i18n/language_pack.h"
#include "platform/win32/handles.h"
#include "platform/win32/wide.h"
#include "settings/settings_catalogue.h"
#include "settings/settings_store.h"
#include "tests/test_files.h"
#include "transfer/image_list_menu_entries.h"
#include "transfer/win32/clipboard.h"

namespace {

using app_tests::ListRowCount;
using testing_files::Bytes;
using testing_files::ScratchFolder;

std::u16string Text(int id) { return i18n::GetText(id); }
std::filesystem::path FsPath(const std::u16string& path) { return std::filesystem::path(platform::ToWide(path)); }

// One popup menu item as the user sees it.
struct MenuItem {
    UINT id = 0;
    std::u16string text;
    bool separator = false;
    bool greyed = false;
    bool operator==(const MenuItem&) const = default;
};
std::ostream& operator<<(std::ostream& out, const MenuItem& item) {
    return out << item.id << " '" << std::string(item.text.begin(), item.text.end()) << "'"
               << (item.separator ? " separator" : "") << (item.greyed ? " greyed" : "");
}

std::vector<MenuItem> ReadMenu(HMENU menu) {
    std::vector<MenuItem> items;
    const int count = GetMenuItemCount(menu);
    for (int i = 0; i < count; ++i) {
        wchar_t text[256] = {};
        MENUITEMINFOW info{};
        info.cbSize = sizeof(info);
        info.fMask = MIIM_FTYPE | MIIM_ID | MIIM_STATE | MIIM_STRING;
        info.dwTypeData = text;
        info.cch = 256;
        GetMenuItemInfoW(menu, static_cast<UINT>(i), TRUE, &info);
        // Some systems report separators as greyed too.
        const bool separator = (info.fType & MFT_SEPARATOR) != 0;
        items.push_back({info.wID, platform::FromWide(text), separator, !separator && (info.fState & MFS_GRAYED) != 0});
    }
    return items;
}

MenuItem Entry(UINT id, std::u16string text) { return {id, std::move(text), false, false}; }
MenuItem Greyed(std::u16string text) { return {0, std::move(text), false, true}; }
const MenuItem kSeparator{0, u"", true, false};

// The standard Base64 text by the system's own encoder, to check ours against.
std::u16string SystemBase64(const Bytes& bytes) {
    if (bytes.empty()) return {};
    DWORD length = 0;
    const DWORD flags = CRYPT_STRING_BASE64 | CRYPT_STRING_NOCRLF;
    if (!CryptBinaryToStringW(bytes.data(), static_cast<DWORD>(bytes.size()), flags, nullptr, &length)) return u"?";
    std::wstring text(length, L'\0');
    if (!CryptBinaryToStringW(bytes.data(), static_cast<DWORD>(bytes.size()), flags, text.data(), &length)) return u"?";
    text.resize(length);
    return platform::FromWide(text);
}

// The clipboard's contents, read the way another program reads them.
struct ClipboardContents {
    std::u16string text;
    bool hasText = false;
    bool hasBitmap = false;
    SIZE bitmapSize{};
    Bytes png;
    bool hasPng = false;
    HWND owner = nullptr;
};
ClipboardContents ReadClipboard() {
    ClipboardContents contents;
    if (!OpenClipboard(nullptr)) return contents;
    contents.owner = GetClipboardOwner();
    if (const HANDLE text = GetClipboardData(CF_UNICODETEXT)) {
        contents.hasText = true;
        if (const auto* chars = static_cast<const wchar_t*>(GlobalLock(text))) {
            contents.text = platform::FromWide(chars);
            GlobalUnlock(text);
        }
    }
    if (const auto bitmap = static_cast<HBITMAP>(GetClipboardData(CF_BITMAP))) {
        BITMAP info{};
        contents.hasBitmap = GetObjectW(bitmap, sizeof(info), &info) == sizeof(info);
        contents.bitmapSize = {info.bmWidth, info.bmHeight};
    }
    if (const HANDLE png = GetClipboardData(transfer::PngClipboardFormat())) {
        contents.hasPng = true;
        const auto* bytes = static_cast<const std::uint8_t*>(GlobalLock(png));
        if (bytes) {
            contents.png.assign(bytes, bytes + GlobalSize(png));
            GlobalUnlock(png);
        }
    }
    CloseClipboard();
    return contents;
}

// Puts a text on the clipboard as another program would, to see whether a copy changes it.
void PutClipboardText(const std::wstring& text) {
    // Opened for no window, EmptyClipboard leaves the clipboard without owner and a new block may
    // be refused: a window of the test owns it.
    const HWND owner = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    ASSERT_TRUE(owner);
    ASSERT_TRUE(OpenClipboard(owner));
    EmptyClipboard();
    const HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, (text.size() + 1) * sizeof(wchar_t));
    std::memcpy(GlobalLock(block), text.c_str(), (text.size() + 1) * sizeof(wchar_t));
    GlobalUnlock(block);
    SetClipboardData(CF_UNICODETEXT, block);
    CloseClipboard();
    DestroyWindow(owner);
    ASSERT_EQ(ReadClipboard().text, platform::FromWide(text));
}

class TransferTest : public testing::Test {
protected:
    void SetUp() override {
        app_tests::PrepareProcess();
        app_tests::ResetFilterState();
        settings::Settings().listMode.value = 0;
        settings::WriteProgramInt(settings::kListMode.key, 0);
        catalogue::SetTempImageFolder(testing_files::ToProgramPath(images_.Path()) + u"\\");
        png_ = testing_files::ReadBytes(FsPath(testing_files::DataPath(u"images/blue_6x4_transparent_corner.png")));
        jpeg_ = testing_files::ReadBytes(FsPath(testing_files::DataPath(u"images/red_16x8.jpg")));
    }
    void TearDown() override { dialog_.reset(); }

    void OpenDialog() {
        dialog_ = std::make_unique<app::MainDialog>(flags_, std::u16string());
        dialog_->SetFolderOpener([](std::u16string_view) {});
        ASSERT_TRUE(dialog_->Create(GetModuleHandleW(nullptr)));
        app_tests::PumpMessages();
        transfer::TransferSystem& system = dialog_->Transfer()->System();
        system.trackMenu = [this](HMENU menu, POINT, HWND owner) {
            EXPECT_EQ(owner, Window());
            shownMenus_.push_back(ReadMenu(menu));
            return choice_;
        };
        system.messageBox = [this](std::u16string_view text, std::u16string_view caption) {
            boxes_.push_back(std::u16string(caption) + u"|" + std::u16string(text));
        };
    }

    // a.docx: a PNG and a JPEG; b.docx: a PNG of the same name, a one-byte and an empty entry.
    // Rows in key order: 0 a/image1.png, 1 a/image2.jpeg, 2 b/image1.png, 3 b/one.png, 4 b/zero.png.
    void DropDocuments() {
        documentA_ = app_tests::WriteDocument(documents_, u"a.docx",
                                              {{"word/media/image1.png", std::string(png_.begin(), png_.end())},
                                               {"word/media/image2.jpeg", std::string(jpeg_.begin(), jpeg_.end())}});
        documentB_ = app_tests::WriteDocument(documents_, u"b.docx",
                                              {{"word/media/image1.png", "second image1, not a picture"},
                                               {"word/media/one.png", "x"},
                                               {"word/media/zero.png", ""}});
        app_tests::DropFiles(Window(), {documentA_, documentB_});
        ASSERT_EQ(ListRowCount(ImageList()), 5);
    }
    Bytes EntryBytes(int row) const {
        switch (row) {
            case 0:
                return png_;
            case 1:
                return jpeg_;
            case 2:
                return testing_files::ToBytes("second image1, not a picture");
            case 3:
                return testing_files::ToBytes("x");
            default:
                return {};
        }
    }

    HWND Window() const { return dialog_->Window(); }
    HWND ImageList() const { return GetDlgItem(Window(), IDC_IMAGE_LIST); }
    HWND MessageList() const { return GetDlgItem(Window(), IDC_MESSAGE_LIST); }

    // Selects exactly these rows, the first with the selection mark, as clicks would.
    void Select(const std::vector<int>& rows) {
        LVITEMW none{};
        none.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
        SendMessageW(ImageList(), LVM_SETITEMSTATE, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&none));
        for (const int row : rows) {
            LVITEMW state{};
            state.stateMask = LVIS_SELECTED;
            state.state = LVIS_SELECTED;
            SendMessageW(ImageList(), LVM_SETITEMSTATE, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&state));
        }
        SendMessageW(ImageList(), LVM_SETSELECTIONMARK, 0, rows.empty() ? -1 : rows.front());
    }
    // A right click in the window: the cursor there, then the WM_CONTEXTMENU the click sends.
    void RightClick(HWND window) {
        RECT rect{};
        GetWindowRect(window, &rect);
        const POINT centre{(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
        // Where the system's cursor is: moving the real one is not reliably seen at once.
        dialog_->Transfer()->System().cursorPosition = [centre](POINT* at) {
            *at = centre;
            return true;
        };
        SendMessageW(Window(), WM_CONTEXTMENU, reinterpret_cast<WPARAM>(window), MAKELPARAM(centre.x, centre.y));
    }
    // Chooses the command from the image list's menu with the rows selected.
    void Choose(const std::vector<int>& rows, int command) {
        Select(rows);
        choice_ = command;
        RightClick(ImageList());
        choice_ = 0;
        app_tests::PumpMessages();
    }
    std::u16string TopMessage() { return app_tests::ListItemText(MessageList(), 0, 0); }
    int MessageCount() { return ListRowCount(MessageList()); }

    ScratchFolder documents_;
    ScratchFolder images_;
    exporter::RunFlags flags_;
    std::unique_ptr<app::MainDialog> dialog_;
    Bytes png_;
    Bytes jpeg_;
    std::u16string documentA_;
    std::u16string documentB_;
    int choice_ = 0;
    std::vector<std::vector<MenuItem>> shownMenus_;
    std::vector<std::u16string> boxes_;
};

// The working directory moved to a folder of the test while it lives, with or without the
// developer marker file.
class WorkingDirectory {
public:
    WorkingDirectory(const std::filesystem::path& folder, bool marker) {
        GetCurrentDirectoryW(MAX_PATH, previous_);
        if (marker) testing_files::WriteBytes(folder / "kelvasto-developer.marker", {});
        SetCurrentDirectoryW(folder.c_str());
    }
    ~WorkingDirectory() { SetCurrentDirectoryW(previous_); }

private:
    wchar_t previous_[MAX_PATH] = {};
};

TEST_F(TransferTest, MenuEntriesFollowTheSelectionAndTheDeveloperMarker) {
    const std::vector<MenuItem> hint{kSeparator, Greyed(Text(19)), kSeparator};
    const std::vector<MenuItem> exports{Entry(2024, Text(10)), Entry(2021, Text(11))};
    std::vector<MenuItem> one = exports;
    one.insert(one.end(),
               {kSeparator, Entry(2023, Text(112)), kSeparator, Entry(2025, Text(112) + u" (Base64)"), kSeparator});
    std::vector<MenuItem> oneDeveloper = one;
    one.push_back(Greyed(u"---------------"));
    oneDeveloper.insert(oneDeveloper.end(), {Entry(2028, u"Properity (Beta)"), Entry(2029, u"Properity GDI+ (Beta)"),
                                             Greyed(u"---------------")});
    for (const bool marker : {false, true}) {
        SCOPED_TRACE(marker);
        ScratchFolder working;
        const WorkingDirectory directory(working.Path(), marker);
        OpenDialog();
        DropDocuments();
        const struct {
            std::vector<int> rows;
            const std::vector<MenuItem>& items;
        } cases[] = {{{}, hint}, {{1}, marker ? oneDeveloper : one}, {{0, 2, 4}, exports}};
        for (const auto& test : cases) {
            SCOPED_TRACE(test.rows.size());
            shownMenus_.clear();
            Select(test.rows);
            RightClick(ImageList());
            ASSERT_EQ(shownMenus_.size(), 1u);
            EXPECT_EQ(shownMenus_[0], test.items);
        }
        dialog_.reset();
    }
}

TEST_F(TransferTest, NoMenuOutsideTheImageList) {
    OpenDialog();
    DropDocuments();
    dialog_->ShowMessageList(true);
    Select({1});
    RightClick(MessageList());
    RightClick(GetDlgItem(Window(), IDC_TABS));
    EXPECT_TRUE(shownMenus_.empty());
    RightClick(ImageList());
    EXPECT_EQ(shownMenus_.size(), 1u);
}

// The menu the system shows, read from its WM_INITMENUPOPUP and closed with Escape.
std::vector<MenuItem> g_shownMenu;
LRESULT CALLBACK WatchMenuOpening(int code, WPARAM wParam, LPARAM lParam) {
    const auto* message = reinterpret_cast<const CWPSTRUCT*>(lParam);
    if (code == HC_ACTION && message->message == WM_INITMENUPOPUP) {
        g_shownMenu = ReadMenu(reinterpret_cast<HMENU>(message->wParam));
        PostMessageW(message->hwnd, WM_KEYDOWN, VK_ESCAPE, 0);
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

TEST_F(TransferTest, TheSystemsPopupMenuShowsTheEntriesInTheLanguageChosen) {
    OpenDialog();
    DropDocuments();
    const int saved = i18n::CurrentLanguage();
    // German: the texts are the pack's, not English ones.
    i18n::SetCurrentLanguage(0);
    dialog_->Transfer()->System().trackMenu = transfer::SystemTransfer().trackMenu;
    // The real cursor, moved into the list; the menu opens there.
    dialog_->Transfer()->System().cursorPosition = transfer::SystemTransfer().cursorPosition;
    RECT list{};
    GetWindowRect(ImageList(), &list);
    const POINT inside{(list.left + list.right) / 2, (list.top + list.bottom) / 2};
    ASSERT_TRUE(app_tests::PumpUntil([&] {
        SetCursorPos(inside.x, inside.y);
        app_tests::PumpMessages();
        POINT cursor{};
        return GetCursorPos(&cursor) && cursor.x == inside.x && cursor.y == inside.y;
    }));
    const HHOOK hook = SetWindowsHookExW(WH_CALLWNDPROC, WatchMenuOpening, nullptr, GetCurrentThreadId());
    ASSERT_TRUE(hook);
    g_shownMenu.clear();
    Select({0, 1});
    // Only a safety net for a menu that would not close: the test then fails on the entries.
    const UINT_PTR guard = SetTimer(nullptr, 0, 20000, [](HWND, UINT, UINT_PTR, DWORD) { EndMenu(); });
    SendMessageW(Window(), WM_CONTEXTMENU, reinterpret_cast<WPARAM>(ImageList()), MAKELPARAM(inside.x, inside.y));
    KillTimer(nullptr, guard);
    UnhookWindowsHookEx(hook);
    i18n::SetCurrentLanguage(saved);
    const std::vector<MenuItem> expected{Entry(2024, i18n::LanguageText(0, 10)),
                                         Entry(2021, i18n::LanguageText(0, 11))};
    EXPECT_EQ(g_shownMenu, expected);
    EXPECT_NE(expected[0].text, u"Export selected");
}

TEST_F(TransferTest, ExportSelectedToAChosenFolderWritesOnlyTheSelectionThereAndOffersItNextTime) {
    OpenDialog();
    DropDocuments();
    ScratchFolder chosen;
    const std::u16string folder = testing_files::ToProgramPath(chosen.Path());
    settings::Settings().lastExportFolder.Set(u"C:\\earlier");
    std::vector<std::u16string> starts;
    app::MainDialog::PickedFolder answer{app::MainDialog::PickedFolder::Outcome::kChosen, folder};
    dialog_->SetFolderPicker([&](HWND owner, std::u16string_view start) {
        EXPECT_EQ(owner, Window());
        starts.emplace_back(start);
        return answer;
    });

    Choose({0, 2}, transfer::kExportSelectedToFolderCommand);
    dialog_->WaitForExportWorker();
    app_tests::PumpMessages();
    // Of two items with the same name the later row keeps the bare name.
    EXPECT_EQ(testing_files::ReadBytes(chosen.Path() / "image1 (1).png"), EntryBytes(0));
    EXPECT_EQ(testing_files::ReadBytes(chosen.Path() / "image1.png"), EntryBytes(2));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(chosen.Path()), std::filesystem::directory_iterator()),
              2);
    EXPECT_FALSE(std::filesystem::exists(images_.Path() / "001"));
    std::u16string stored;
    settings::ReadProgramString(u"m_last_export_folder", &stored);
    EXPECT_EQ(stored, folder);

    // Cancelled: the chooser started at the folder of last time, the selection goes to the usual target.
    answer = {app::MainDialog::PickedFolder::Outcome::kCancelled, {}};
    Choose({1}, transfer::kExportSelectedToFolderCommand);
    dialog_->WaitForExportWorker();
    app_tests::PumpMessages();
    EXPECT_EQ(starts, (std::vector<std::u16string>{u"C:\\earlier", folder}));
    EXPECT_EQ(testing_files::ReadBytes(images_.Path() / "001" / "image2.jpeg"), EntryBytes(1));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(images_.Path() / "001"),
                            std::filesystem::directory_iterator()),
              1);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(chosen.Path()), std::filesystem::directory_iterator()),
              2);

    // "Export selected" asks for no folder.
    Choose({3}, transfer::kExportSelectedCommand);
    dialog_->WaitForExportWorker();
    app_tests::PumpMessages();
    EXPECT_EQ(starts.size(), 2u);
    EXPECT_EQ(testing_files::ReadBytes(images_.Path() / "002" / "one.png"), EntryBytes(3));
}

TEST_F(TransferTest, PictureCopyPutsTheBitmapAndThePngBytesOnTheClipboardForTheDialog) {
    OpenDialog();
    DropDocuments();
    PutClipboardText(L"before");
    Choose({0}, transfer::kCopyPictureCommand);
    const ClipboardContents contents = ReadClipboard();
    EXPECT_EQ(contents.owner, Window());
    ASSERT_TRUE(contents.hasBitmap);
    EXPECT_EQ(contents.bitmapSize.cx, 6);
    EXPECT_EQ(contents.bitmapSize.cy, 4);
    ASSERT_TRUE(contents.hasPng);
    EXPECT_EQ(contents.png, png_);
    EXPECT_FALSE(contents.hasText);
    // The temporary file stays until the next copy, with the entry's bytes.
    EXPECT_EQ(testing_files::ReadBytes(FsPath(transfer::ClipboardTempFile())), png_);

    // A JPEG: a bitmap, no "PNG".
    Choose({1}, transfer::kCopyPictureCommand);
    const ClipboardContents jpeg = ReadClipboard();
    ASSERT_TRUE(jpeg.hasBitmap);
    EXPECT_EQ(jpeg.bitmapSize.cx, 16);
    EXPECT_EQ(jpeg.bitmapSize.cy, 8);
    EXPECT_FALSE(jpeg.hasPng);
    EXPECT_EQ(testing_files::ReadBytes(FsPath(transfer::ClipboardTempFile())), jpeg_);
}

TEST_F(TransferTest, Base64CopyPutsTheTextOfTheEntryBytesAndRemovesTheTemporaryFile) {
    OpenDialog();
    DropDocuments();
    for (const int row : {0, 1, 3}) {
        SCOPED_TRACE(row);
        PutClipboardText(L"before");
        const int messages = MessageCount();
        Choose({row}, transfer::kCopyBase64Command);
        const ClipboardContents contents = ReadClipboard();
        EXPECT_EQ(contents.owner, Window());
        EXPECT_EQ(contents.text, SystemBase64(EntryBytes(row)));
        EXPECT_FALSE(std::filesystem::exists(FsPath(transfer::ClipboardTempFile())));
        EXPECT_EQ(MessageCount(), messages + 1);
        EXPECT_TRUE(TopMessage().ends_with(u": Info: " + Text(112) + u" (Base64) " + transfer::ClipboardTempFile()))
            << platform::ToWide(TopMessage()).size();
    }
    // One byte: four characters ending in two "=".
    EXPECT_EQ(ReadClipboard().text, u"eA==");
    EXPECT_TRUE(boxes_.empty());
}

TEST_F(TransferTest, EmptyAndNonPictureEntriesLeaveTheClipboardUnchanged) {
    OpenDialog();
    DropDocuments();
    // The empty entry as Base64: no text to copy, the Info line all the same.
    PutClipboardText(L"before");
    const int messages = MessageCount();
    Choose({4}, transfer::kCopyBase64Command);
    EXPECT_EQ(ReadClipboard().text, u"before");
    EXPECT_EQ(MessageCount(), messages + 1);
    EXPECT_TRUE(TopMessage().ends_with(Text(112) + u" (Base64) " + transfer::ClipboardTempFile()));
    EXPECT_FALSE(std::filesystem::exists(FsPath(transfer::ClipboardTempFile())));
    // As pictures: the one-byte, the empty and the text entry are no picture.
    for (const int row : {2, 3, 4}) {
        SCOPED_TRACE(row);
        Choose({row}, transfer::kCopyPictureCommand);
        const ClipboardContents contents = ReadClipboard();
        EXPECT_EQ(contents.text, u"before");
        EXPECT_FALSE(contents.hasBitmap);
        EXPECT_EQ(testing_files::ReadBytes(FsPath(transfer::ClipboardTempFile())), EntryBytes(row));
    }
    EXPECT_EQ(MessageCount(), messages + 1);
    EXPECT_TRUE(boxes_.empty());
}

// Before: a copy whose extraction failed copied the previous picture copy's file.
TEST_F(TransferTest, CopyOfADocumentDeletedAfterTheScanShowsTheErrorAndKeepsTheClipboard) {
    OpenDialog();
    DropDocuments();
    // The picture copy of a.docx's PNG leaves its bytes in the temporary file.
    Choose({0}, transfer::kCopyPictureCommand);
    ASSERT_TRUE(std::filesystem::exists(FsPath(transfer::ClipboardTempFile())));
    ASSERT_TRUE(std::filesystem::remove(FsPath(documentA_)));
    for (const int command : {transfer::kCopyPictureCommand, transfer::kCopyBase64Command}) {
        SCOPED_TRACE(command);
        PutClipboardText(L"before");
        const int messages = MessageCount();
        Choose({1}, command);
        const ClipboardContents contents = ReadClipboard();
        EXPECT_EQ(contents.text, u"before");
        EXPECT_FALSE(contents.hasBitmap);
        EXPECT_EQ(MessageCount(), messages + 1);
        EXPECT_TRUE(TopMessage().ends_with(u": Warning: " + documentA_ + u"<<Open File Error<<\n"))
            << std::string(TopMessage().begin(), TopMessage().end());
        EXPECT_FALSE(std::filesystem::exists(FsPath(transfer::ClipboardTempFile())));
    }
    EXPECT_TRUE(boxes_.empty());
}

// A temporary file that cannot be replaced (another program holds it open) is not taken for the
// item's bytes either.
TEST_F(TransferTest, CopyOverATemporaryFileThatCannotBeRemovedShowsTheWriteErrorAndKeepsTheClipboard) {
    OpenDialog();
    DropDocuments();
    Choose({0}, transfer::kCopyPictureCommand);
    const std::wstring tempFile = platform::ToWide(transfer::ClipboardTempFile());
    platform::FileHandle held(CreateFileW(tempFile.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                          FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(held);
    for (const int command : {transfer::kCopyPictureCommand, transfer::kCopyBase64Command}) {
        SCOPED_TRACE(command);
        PutClipboardText(L"before");
        const int messages = MessageCount();
        Choose({1}, command);
        const ClipboardContents contents = ReadClipboard();
        EXPECT_EQ(contents.text, u"before");
        EXPECT_FALSE(contents.hasBitmap);
        EXPECT_EQ(MessageCount(), messages + 1);
        EXPECT_TRUE(TopMessage().ends_with(u": Warning: " + transfer::ClipboardTempFile() + u"<<Write File Error<<\n"))
            << std::string(TopMessage().begin(), TopMessage().end());
    }
    held.reset();
    EXPECT_EQ(testing_files::ReadBytes(FsPath(transfer::ClipboardTempFile())), png_);
    EXPECT_TRUE(boxes_.empty());
}

TEST_F(TransferTest, DiagnosticsLookAtTheExtractedItemAndRemoveIt) {
    ScratchFolder working;
    const WorkingDirectory directory(working.Path(), true);
    OpenDialog();
    DropDocuments();
    std::vector<std::u16string> opened;
    dialog_->Transfer()->System().openPropertyStore = [&](const wchar_t* path, GETPROPERTYSTOREFLAGS flags,
                                                          IPropertyStore** store) {
        opened.push_back(platform::FromWide(path));
        EXPECT_EQ(flags, GPS_DEFAULT);
        EXPECT_EQ(testing_files::ReadBytes(std::filesystem::path(path)), png_);
        *store = nullptr;
        return E_FAIL;
    };
    Choose({0}, transfer::kPropertyStoreCommand);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_TRUE(opened[0].ends_with(u".png"));
    EXPECT_FALSE(std::filesystem::exists(FsPath(opened[0])));
    EXPECT_TRUE(boxes_.empty());

    // The GDI+ diagnostic lists the PNG's property tags (its gamma and colour chunks), one box
    // without caption; an entry that is no picture gives an empty box.
    Choose({0}, transfer::kPropertyItemIdsCommand);
    Choose({2}, transfer::kPropertyItemIdsCommand);
    ASSERT_EQ(boxes_.size(), 2u);
    EXPECT_EQ(boxes_[1], u"|");
    const std::u16string& tags = boxes_[0];
    ASSERT_GT(tags.size(), 1u);
    EXPECT_EQ(tags[0], u'|');
    EXPECT_EQ((tags.size() - 1) % 9, 0u);
    for (std::size_t line = 1; line + 9 <= tags.size(); line += 9) {
        EXPECT_EQ(tags[line + 8], u'\n');
        for (std::size_t i = line; i < line + 8; ++i)
            EXPECT_TRUE(std::u16string_view(u"0123456789abcdef").find(tags[i]) != std::u16string_view::npos);
    }
    EXPECT_FALSE(std::filesystem::exists(FsPath(opened[0])));
}

}  // namespace

namespace {

// A drop target window of the test, as Explorer's would be: it takes CF_HDROP with copy and, on
// the drop, reads every listed file at once.
class TestDropTarget final : public IDropTarget {
public:
    explicit TestDropTarget(HWND dialog) : dialog_(dialog) {
        for (platform::KernelHandle& event : events_) event.reset(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    }
    enum Event { kEntered, kOver, kDropped, kEventCount };
    HANDLE EventOf(Event event) const { return events_[event].get(); }

    STDMETHODIMP QueryInterface(REFIID iid, void** object) override {
        if (iid != IID_IUnknown && iid != IID_IDropTarget) {
            *object = nullptr;
            return E_NOINTERFACE;
        }
        *object = this;
        AddRef();
        return S_OK;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ++references_; }
    STDMETHODIMP_(ULONG) Release() override { return --references_; }
    STDMETHODIMP DragEnter(IDataObject* data, DWORD, POINTL, DWORD* effect) override {
        FORMATETC format{CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
        offered = data->QueryGetData(&format) == S_OK;
        // The listed files while the drag goes on: placeholders, still empty. The drag may enter
        // more than once; the last entry counts.
        sizesWhileDragging.clear();
        STGMEDIUM medium{};
        if (data->GetData(&format, &medium) == S_OK) {
            const auto drop = static_cast<HDROP>(medium.hGlobal);
            const UINT count = DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
            for (UINT i = 0; i < count; ++i) {
                wchar_t path[MAX_PATH] = {};
                DragQueryFileW(drop, i, path, MAX_PATH);
                std::error_code error;
                sizesWhileDragging.push_back(static_cast<int>(std::filesystem::file_size(path, error)));
                if (error) sizesWhileDragging.back() = -1;
            }
            ReleaseStgMedium(&medium);
        }
        dialogAcceptedFilesDuringDrag = (GetWindowLongPtrW(dialog_, GWL_EXSTYLE) & WS_EX_ACCEPTFILES) != 0;
        *effect = offered ? DROPEFFECT_COPY : DROPEFFECT_NONE;
        SetEvent(events_[kEntered].get());
        return S_OK;
    }
    STDMETHODIMP DragOver(DWORD, POINTL, DWORD* effect) override {
        *effect = offered ? DROPEFFECT_COPY : DROPEFFECT_NONE;
        SetEvent(events_[kOver].get());
        return S_OK;
    }
    STDMETHODIMP DragLeave() override { return S_OK; }
    STDMETHODIMP Drop(IDataObject* data, DWORD, POINTL, DWORD* effect) override {
        FORMATETC format{CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
        STGMEDIUM medium{};
        if (data->GetData(&format, &medium) == S_OK) {
            const auto drop = static_cast<HDROP>(medium.hGlobal);
            const UINT count = DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
            for (UINT i = 0; i < count; ++i) {
                wchar_t path[MAX_PATH] = {};
                DragQueryFileW(drop, i, path, MAX_PATH);
                paths.emplace_back(reinterpret_cast<const char16_t*>(path));
                contents.push_back(testing_files::ReadBytes(std::filesystem::path(path)));
            }
            ReleaseStgMedium(&medium);
        }
        *effect = DROPEFFECT_COPY;
        SetEvent(events_[kDropped].get());
        return S_OK;
    }

    bool offered = false;
    bool dialogAcceptedFilesDuringDrag = true;
    std::vector<int> sizesWhileDragging;
    std::vector<std::u16string> paths;
    std::vector<Bytes> contents;

private:
    HWND dialog_;
    ULONG references_ = 1;
    platform::KernelHandle events_[kEventCount];
};

// Mouse and key input as the user gives it, from a thread of its own while the interface thread
// runs the drag loop.
// Absolute positions are given in 1/65536 of the screen, rounded to the pixel's middle.
void MouseInput(POINT at, DWORD flags) {
    INPUT input{};
    input.type = INPUT_MOUSE;
    input.mi.dx = static_cast<LONG>((at.x * 65536 + 32768) / GetSystemMetrics(SM_CXSCREEN));
    input.mi.dy = static_cast<LONG>((at.y * 65536 + 32768) / GetSystemMetrics(SM_CYSCREEN));
    input.mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE | flags;
    SendInput(1, &input, sizeof(input));
}
void MoveMouse(POINT at) { MouseInput(at, 0); }
// The button pressed or released where the cursor is meant to be.
void Button(POINT at, bool down) { MouseInput(at, down ? MOUSEEVENTF_LEFTDOWN : MOUSEEVENTF_LEFTUP); }
void PressEscape() {
    INPUT keys[2] = {};
    keys[0].type = keys[1].type = INPUT_KEYBOARD;
    keys[0].ki.wVk = keys[1].ki.wVk = VK_ESCAPE;
    keys[1].ki.dwFlags = KEYEVENTF_KEYUP;
    SendInput(2, keys, sizeof(INPUT));
}

// Whether the image list has seen the user's press.
struct ListInput {
    const platform::KernelHandle pressed{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
};
LRESULT CALLBACK WatchListInput(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR data) {
    if (message == WM_LBUTTONDOWN) SetEvent(reinterpret_cast<ListInput*>(data)->pressed.get());
    return DefSubclassProc(window, message, wParam, lParam);
}

// Generous: only a broken drag waits this long, and the test then fails with the step named.
constexpr DWORD kStepTimeout = 30000;

class DragOutTest : public TransferTest {
protected:
    enum class Finish { kRelease, kEscape };

    // Presses the button on the row, drags onto the test's drop target and finishes there. The
    // steps wait for the interface thread to have taken the previous one; the text names the
    // step that was not taken.
    std::string Drag(int row, TestDropTarget& target, HWND targetWindow, Finish finish) {
        RECT item{LVIR_LABEL, 0, 0, 0};
        SendMessageW(ImageList(), LVM_GETITEMRECT, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
        POINT start{item.left + 20, (item.top + item.bottom) / 2};
        ClientToScreen(ImageList(), &start);
        RECT targetRect{};
        GetWindowRect(targetWindow, &targetRect);
        const POINT onTarget{(targetRect.left + targetRect.right) / 2, (targetRect.top + targetRect.bottom) / 2};
        const DWORD interfaceThread = GetCurrentThreadId();
        ListInput listInput;
        const HWND dialog = Window();
        SetWindowSubclass(ImageList(), WatchListInput, 1, reinterpret_cast<DWORD_PTR>(&listInput));
        std::string failure;
        std::atomic<bool> done{false};
        std::thread user([&] {
            const auto wait = [&](HANDLE event, const char* step) {
                if (WaitForSingleObject(event, kStepTimeout) == WAIT_OBJECT_0) return true;
                failure = step;
                return false;
            };
            // The press carries its position, so it lands on the row wherever the cursor was.
            MoveMouse(start);
            Button(start, true);
            bool pressed = wait(listInput.pressed.get(), "the list did not take the press");
            // A move can be merged into the next or lost on its way, so each move is given again,
            // a pixel apart, until the step it leads to has happened; only the number of moves
            // depends on the machine's speed.
            const auto moveUntil = [&](POINT at, const std::function<bool()>& happened, const char* step) {
                const ULONGLONG end = GetTickCount64() + kStepTimeout;
                for (int i = 0; GetTickCount64() < end; ++i) {
                    MoveMouse({at.x + i % 2, at.y});
                    for (int poll = 0; poll < 20; ++poll) {
                        if (happened()) return true;
                        Sleep(5);
                    }
                }
                failure = step;
                return false;
            };
            const auto signalled = [](HANDLE event) {
                return [event] { return WaitForSingleObject(event, 0) == WAIT_OBJECT_0; };
            };
            // The drag has begun once the dialog stops taking dropped files.
            pressed =
                pressed && moveUntil(
                               {start.x + 15, start.y + 15},
                               [dialog] { return (GetWindowLongPtrW(dialog, GWL_EXSTYLE) & WS_EX_ACCEPTFILES) == 0; },
                               "the drag did not begin");
            if (pressed) MoveMouse({(start.x + onTarget.x) / 2, (start.y + onTarget.y) / 2});
            if (pressed &&
                moveUntil(onTarget, signalled(target.EventOf(TestDropTarget::kEntered)),
                          "the target was not entered") &&
                moveUntil({onTarget.x + 5, onTarget.y + 5}, signalled(target.EventOf(TestDropTarget::kOver)),
                          "the drag did not go over the target")) {
                if (finish == Finish::kEscape) PressEscape();
                Button({onTarget.x + 5, onTarget.y + 5}, false);
                if (finish == Finish::kRelease) wait(target.EventOf(TestDropTarget::kDropped), "no drop");
            }
            if (!failure.empty()) {
                PressEscape();
                Button(onTarget, false);
            }
            done.store(true);
            PostThreadMessageW(interfaceThread, WM_NULL, 0, 0);
        });
        app_tests::PumpUntil([&] { return done.load(); }, 120);
        user.join();
        RemoveWindowSubclass(ImageList(), WatchListInput, 1);
        app_tests::PumpMessages();
        return failure;
    }

    // A drop target window of the test, on top, away from the dialog's first rows.
    HWND CreateTargetWindow() {
        const int width = GetSystemMetrics(SM_CXSCREEN);
        const int height = GetSystemMetrics(SM_CYSCREEN);
        // A class of its own: a static control answers hit tests as transparent, and the drag
        // would look through it.
        WNDCLASSW windowClass{};
        windowClass.lpfnWndProc = DefWindowProcW;
        windowClass.hInstance = GetModuleHandleW(nullptr);
        windowClass.lpszClassName = L"KelvastoTestDropTarget";
        windowClass.hbrBackground = GetSysColorBrush(COLOR_WINDOW);
        RegisterClassW(&windowClass);
        const HWND window = CreateWindowExW(WS_EX_TOPMOST | WS_EX_TOOLWINDOW, L"KelvastoTestDropTarget", L"drop here",
                                            WS_POPUP | WS_VISIBLE | WS_BORDER, width - 260, height - 260, 200, 200,
                                            nullptr, nullptr, nullptr, nullptr);
        app_tests::PumpMessages();
        return window;
    }

    std::vector<std::filesystem::path> DragFolderFiles() const {
        std::vector<std::filesystem::path> files;
        const std::filesystem::path folder = images_.Path() / "Tmp_img";
        if (!std::filesystem::exists(folder)) return files;
        for (const auto& entry : std::filesystem::directory_iterator(folder)) files.push_back(entry.path());
        return files;
    }
};

TEST_F(DragOutTest, DraggedRowsArriveAsFilesWithTheEntryBytesAndThePlaceholdersGo) {
    OpenDialog();
    DropDocuments();
    // On top of every window: other test programs running meanwhile open windows of their own,
    // which must not catch the user's press. Of a size that keeps it clear of the drop target: the
    // press raises it, and a placement stored by an earlier test could have made it cover the target.
    ShowWindow(Window(), SW_RESTORE);
    SetWindowPos(Window(), HWND_TOPMOST, 40, 40, 700, 480, 0);
    SetForegroundWindow(Window());
    app_tests::PumpMessages();
    const HWND window = CreateTargetWindow();
    ASSERT_TRUE(window);
    TestDropTarget target(Window());
    ASSERT_EQ(RegisterDragDrop(window, &target), S_OK);
    Select({0, 1, 2});

    const std::string failure = Drag(0, target, window, Finish::kRelease);
    RevokeDragDrop(window);
    DestroyWindow(window);
    ASSERT_EQ(failure, "");

    EXPECT_TRUE(target.offered);
    EXPECT_EQ(target.sizesWhileDragging, (std::vector<int>{0, 0, 0}));
    EXPECT_FALSE(target.dialogAcceptedFilesDuringDrag);
    EXPECT_NE(GetWindowLongPtrW(Window(), GWL_EXSTYLE) & WS_EX_ACCEPTFILES, 0);
    // One file per row, named as the export names them, complete when the target reads them.
    const std::u16string folder = testing_files::ToProgramPath(images_.Path()) + u"\\Tmp_img\\";
    EXPECT_EQ(target.paths, (std::vector<std::u16string>{folder + u"image1 (1).png", folder + u"image2.jpeg",
                                                         folder + u"image1.png"}));
    ASSERT_EQ(target.contents.size(), 3u);
    EXPECT_EQ(target.contents[0], EntryBytes(0));
    EXPECT_EQ(target.contents[1], EntryBytes(1));
    EXPECT_EQ(target.contents[2], EntryBytes(2));
    EXPECT_TRUE(DragFolderFiles().empty());
    // The dialog took no document of its own drop.
    EXPECT_EQ(ListRowCount(ImageList()), 5);
}

TEST_F(DragOutTest, EscapeDuringTheDragWritesNothingAndRemovesThePlaceholders) {
    OpenDialog();
    DropDocuments();
    // On top of every window: other test programs running meanwhile open windows of their own,
    // which must not catch the user's press. Of a size that keeps it clear of the drop target: the
    // press raises it, and a placement stored by an earlier test could have made it cover the target.
    ShowWindow(Window(), SW_RESTORE);
    SetWindowPos(Window(), HWND_TOPMOST, 40, 40, 700, 480, 0);
    SetForegroundWindow(Window());
    app_tests::PumpMessages();
    const HWND window = CreateTargetWindow();
    ASSERT_TRUE(window);
    TestDropTarget target(Window());
    ASSERT_EQ(RegisterDragDrop(window, &target), S_OK);
    Select({1});

    const std::string failure = Drag(1, target, window, Finish::kEscape);
    RevokeDragDrop(window);
    DestroyWindow(window);
    ASSERT_EQ(failure, "");
    EXPECT_EQ(WaitForSingleObject(target.EventOf(TestDropTarget::kDropped), 0), static_cast<DWORD>(WAIT_TIMEOUT));
    EXPECT_TRUE(target.paths.empty());
    EXPECT_EQ(target.sizesWhileDragging, (std::vector<int>{0}));
    EXPECT_TRUE(DragFolderFiles().empty());
    EXPECT_NE(GetWindowLongPtrW(Window(), GWL_EXSTYLE) & WS_EX_ACCEPTFILES, 0);
}

}  // namespace
