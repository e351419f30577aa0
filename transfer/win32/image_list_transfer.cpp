/*
 * Serves the image list's context menu and the dragging of its rows. The menu runs from the cursor
 * check through the tracked popup to CarryOut, which passes exports to a callback and does copies
 * and diagnostics here. Those work on the row of the selection mark, while a drag takes the
 * selected rows. Copies and diagnostics go through ExtractInto, which puts the item into a
 * temporary file. The tables and the view in wiring_ are dereferenced without a check, so they
 * must be set before a command or drag runs.
 */
#include "transfer/win32/image_list_transfer.h"

#include <commctrl.h>

#include <vector>

#include "catalogue/image_scan.h"
#include "export/export_worker.h"
#include "i18n/language_pack.h"
#include "i18n/text_ids.h"
#include "imaging/property_ids.h"
#include "imaging/win32/gdiplus_images.h"
#include "platform/file_system.h"
#include "platform/output_file.h"
#include "platform/remove_file.h"
#include "platform/win32/handles.h"
#include "platform/win32/wide.h"
#include "transfer/image_list_menu_entries.h"
#include "transfer/win32/drag_out.h"

namespace transfer {
namespace {

// The diagnostics' temporary file below the temp image folder; the entry's extension follows, so
// that GDI+ and the shell pick the right handler.
constexpr char16_t kDiagnosticFileName[] = u"diagnostic";

// TPM_RETURNCMD makes the call return the chosen command instead of sending it to the owner as a
// message; 0 means that the menu was closed without a choice.
int TrackMenu(HMENU menu, POINT at, HWND owner) {
    return static_cast<int>(::TrackPopupMenu(menu, TPM_RETURNCMD | TPM_RIGHTBUTTON, at.x, at.y, 0, owner, nullptr));
}

// Existence alone counts: the content is not read, and a folder of that name would do as well.
bool DeveloperMarkerPresent() {
    return ::GetFileAttributesW(platform::ToWide(kDeveloperMarkerFile).c_str()) != INVALID_FILE_ATTRIBUTES;
}

// An empty handle when the menu could not be created; the caller has to test it.
platform::MenuHandle BuildMenu(const std::vector<MenuEntry>& entries) {
    platform::MenuHandle menu(::CreatePopupMenu());
    if (!menu) return menu;
    for (const MenuEntry& entry : entries) {
        // AppendMenuW copies the text, so it may go at the end of each round.
        const std::wstring text = platform::ToWide(entry.text);
        switch (entry.kind) {
            case MenuEntry::Kind::kSeparator:
                ::AppendMenuW(menu.get(), MF_SEPARATOR, 0, nullptr);
                break;
            case MenuEntry::Kind::kGreyed:
                ::AppendMenuW(menu.get(), MF_STRING | MF_GRAYED, 0, text.c_str());
                break;
            case MenuEntry::Kind::kCommand:
                ::AppendMenuW(menu.get(), MF_STRING, static_cast<UINT_PTR>(entry.command), text.c_str());
                break;
        }
    }
    return menu;
}

// The extension of an item key's file name, from its last "."; empty when there is none.
std::u16string ExtensionOf(std::u16string_view key) {
    const std::u16string_view name = NameAfterLastSeparator(NameAfterLastSeparator(key));
    // Sought in the name alone, so that the dot of a document such as "a.docx" earlier in the key
    // is not taken. "image1.png" gives ".png" to SafeFileName.
    const std::size_t dot = name.rfind(u'.');
    return dot == std::u16string_view::npos ? std::u16string() : exporter::SafeFileName(name.substr(dot));
}

}  // namespace

TransferSystem SystemTransfer() {
    return {TrackMenu, SystemMessageBox, OpenSystemPropertyStore, DeveloperMarkerPresent,
            [](POINT* at) { return ::GetCursorPos(at) != FALSE; }};
}

ImageListTransfer::ImageListTransfer(TransferWiring wiring) : wiring_(std::move(wiring)), system_(SystemTransfer()) {}

// False when the cursor cannot be read or lies outside the list. True otherwise, even when no menu
// could be made or nothing was chosen.
bool ImageListTransfer::ShowImageListMenu() {
    // The cursor's position, not the message's: a menu key press carries no point inside the list.
    POINT cursor{};
    RECT list{};
    if (!system_.cursorPosition || !system_.cursorPosition(&cursor) || !::GetWindowRect(wiring_.imageList, &list) ||
        !::PtInRect(&list, cursor)) {
        return false;
    }
    const int mark = static_cast<int>(::SendMessageW(wiring_.imageList, LVM_GETSELECTIONMARK, 0, 0));
    const int selected = static_cast<int>(::SendMessageW(wiring_.imageList, LVM_GETSELECTEDCOUNT, 0, 0));
    // The marker is looked up on disk only when exactly one row is selected.
    const bool developer = selected == 1 && system_.developerMarker && system_.developerMarker();
    int chosen = 0;
    {
        // The menu lives only in this block, so it is gone before the command runs, which may open
        // a message box.
        const platform::MenuHandle menu = BuildMenu(ImageListMenuEntries(mark, selected, developer));
        if (!menu) return true;
        if (system_.trackMenu) chosen = system_.trackMenu(menu.get(), cursor, wiring_.dialog);
    }
    CarryOut(chosen);
    return true;
}

void ImageListTransfer::CarryOut(int command) {
    switch (command) {
        case kExportSelectedCommand:
        case kExportSelectedToFolderCommand:
            if (wiring_.exportSelection) wiring_.exportSelection(command == kExportSelectedToFolderCommand);
            break;
        case kCopyPictureCommand:
        case kCopyBase64Command:
            CopyItemToClipboard(command == kCopyBase64Command);
            break;
        case kPropertyStoreCommand:
            ShowPropertyStoreOfSelection();
            break;
        case kPropertyItemIdsCommand:
            ShowPropertyItemIdsOfSelection();
            break;
        // A menu closed without a choice gives 0 and does nothing.
        default:
            break;
    }
}

// No value when the list has no selection mark (-1). A marked row that the tables do not know
// gives an empty key instead, which callers do not treat as "nothing marked".
std::optional<std::u16string> ImageListTransfer::SelectionMarkKey() const {
    const int row = static_cast<int>(::SendMessageW(wiring_.imageList, LVM_GETSELECTIONMARK, 0, 0));
    if (row == -1) return std::nullopt;
    const std::optional<catalogue::ImageItem> item = wiring_.tables->GetRow(row);
    return item ? item->rowKey : std::u16string();
}

bool ImageListTransfer::ExtractInto(const std::u16string& key, const std::u16string& target) {
    // An older file there must not pass for this item's bytes when the extraction fails.
    platform::RemoveFile(target);
    // The removal is judged by its outcome: if something still lies at the path, for example a
    // file held open by another program, the item is refused with a warning.
    if (platform::PathExists(target)) {
        wiring_.view->AddWarning(target + std::u16string(exporter::kWriteError));
        return false;
    }
    exporter::ExtractTo(*wiring_.tables, *wiring_.view, key, target);
    // The path was free before the extraction, so a file there now must come from it.
    return platform::IsExistingFile(target);
}

void ImageListTransfer::CopyItemToClipboard(bool asText) {
    const std::optional<std::u16string> key = SelectionMarkKey();
    if (!key) return;
    const std::u16string tempFile = ClipboardTempFile();
    // A failed extraction has shown its error line; the clipboard keeps what it holds.
    if (!ExtractInto(*key, tempFile)) return;
    if (!asText) {
        // The file stays until the next copy replaces it.
        CopyBitmapFileToClipboard(wiring_.dialog, tempFile);
        return;
    }
    // An unreadable file has shown its box and gives an empty text, which leaves the clipboard as
    // it was.
    const std::u16string text = EncodeFileBase64(tempFile, system_.messageBox);
    CopyTextToClipboard(wiring_.dialog, text);
    if (wiring_.addInfo)
        wiring_.addInfo(i18n::GetText(i18n::kTextCopyToClipboard) + std::u16string(u" (Base64) ") + tempFile);
    // The text is already in memory, so unlike the picture's file this one is not needed any
    // longer.
    platform::RemoveFile(tempFile);
}

// The file exists only while show runs, so show must finish with it before it returns and must not
// keep the path for later use.
void ImageListTransfer::WithExtractedSelection(const std::function<void(const std::u16string& file)>& show) {
    const std::optional<std::u16string> key = SelectionMarkKey();
    if (!key) return;
    // The item key names no file on disk: the diagnostics look at the extracted bytes.
    exporter::CreateFolderPath(catalogue::TempImageFolder());
    const std::u16string file = catalogue::TempImageFolder() + kDiagnosticFileName + ExtensionOf(*key);
    if (ExtractInto(*key, file)) show(file);
    // Also after a failed extraction, so that no partly written file remains.
    platform::RemoveFile(file);
}

void ImageListTransfer::ShowPropertyStoreOfSelection() {
    WithExtractedSelection(
        [this](const std::u16string& file) { ShowPropertyStore(file, system_.openPropertyStore, system_.messageBox); });
}

void ImageListTransfer::ShowPropertyItemIdsOfSelection() {
    WithExtractedSelection([this](const std::u16string& file) {
        std::u16string text;
        {
            // The inner scope frees the bitmap before the box opens. GDI+ can keep a file locked
            // while a bitmap loaded from it lives, and the file is to be removed after the box.
            const imaging::BitmapPtr bitmap = imaging::LoadBitmapFromFile(file, false);
            text = imaging::FormatPropertyTagIds(imaging::PropertyTagIds(bitmap.get()));
        }
        if (system_.messageBox) system_.messageBox(text, u"");
    });
}

// Reached from inside the drag loop, through the writer given to RunDrag. The path already holds
// the record's empty placeholder.
void ImageListTransfer::WriteDraggedFile(const DragRecord& record) {
    exporter::ExtractTo(*wiring_.tables, *wiring_.view, record.itemKey, record.fullPath);
}

void ImageListTransfer::StartImageDrag() {
    const std::u16string folder = DragFolder();
    // The folder must exist before the placeholders are made, since CreateFileW creates no
    // folders.
    exporter::CreateFolderPath(folder);
    std::vector<std::u16string> keys;
    int row = -1;
    // The search starts after the given row, so -1 begins at the top. With rows 2 and 5 selected,
    // row goes from -1 to 2, then 5, then -1, which ends the loop.
    while ((row = static_cast<int>(::SendMessageW(wiring_.imageList, LVM_GETNEXTITEM, row, LVNI_SELECTED))) != -1) {
        const std::optional<catalogue::ImageItem> item = wiring_.tables->GetRow(row);
        // A row without an entry in the tables is left out of the drag.
        if (item) keys.push_back(item->rowKey);
    }
    if (keys.empty()) return;
    std::vector<DragRecord> records = MakeDragRecords(keys, folder);
    std::vector<std::u16string> placeholders;
    placeholders.reserve(records.size());
    // Copied because the records are moved into RunDrag, while the paths are needed for the
    // clean-up afterwards.
    for (const DragRecord& record : records) placeholders.push_back(record.fullPath);

    // The dialog must not take its own drop as new documents.
    const LONG_PTR style = ::GetWindowLongPtrW(wiring_.dialog, GWL_EXSTYLE);
    const bool accepting = (style & WS_EX_ACCEPTFILES) != 0;
    if (accepting) ::SetWindowLongPtrW(wiring_.dialog, GWL_EXSTYLE, style & ~static_cast<LONG_PTR>(WS_EX_ACCEPTFILES));
    // Returns only when the drag is over, so the style and the files can be dealt with right after
    // it.
    RunDrag(std::move(records), [this](const DragRecord& record) { WriteDraggedFile(record); });
    // Restored only if it was set before. The style is read anew, so that other bits changed
    // during the drag are kept.
    if (accepting) {
        ::SetWindowLongPtrW(wiring_.dialog, GWL_EXSTYLE,
                            ::GetWindowLongPtrW(wiring_.dialog, GWL_EXSTYLE) | WS_EX_ACCEPTFILES);
    }
    // The target has copied the files by now; the drag folder itself stays for the next drag.
    for (const std::u16string& path : placeholders) platform::RemoveFile(path);
}

}  // namespace transfer
