/*
 * Runs the main dialog: it creates and places the controls and turns commands, timers, drops and
 * notifications into calls on the export engine, the document collection, the item tables and the
 * thumbnail list. Workers report back through the same object; row, message, status and progress
 * changes pass through RunOnInterfaceThread, which queues a task and wakes the dialog with a
 * posted message. OnInitDialog creates the controls before it applies theme, settings and texts to
 * them. Closing runs from CloseSequence over a short timer to the end of the message loop, and the
 * destructor waits for the workers before it destroys the window.
 */
#include "app/main_dialog.h"

#include <commctrl.h>
#include <ole2.h>
#include <shellapi.h>
#include <shlobj.h>
#include <uxtheme.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <utility>
#include <vector>

#include "app/chrome.h"
#include "app/handoff.h"
#include "app/resource_ids.h"
#include "i18n/language_pack.h"
#include "i18n/text_ids.h"
#include "imaging/list_mode.h"
#include "imaging/watermark_settings.h"
#include "imaging/win32/gdiplus_images.h"
#include "intake/file_search.h"
#include "intake/shell_items.h"
#include "platform/file_system.h"
#include "platform/win32/handles.h"
#include "platform/win32/wide.h"
#include "settings/settings_catalogue.h"
#include "settings/settings_store.h"
#include "settings/window_placement.h"
#include "shell/after_export.h"
#include "shell/web_links.h"
#include "transfer/image_list_menu_entries.h"
#include "shell/win32/countdown_dialog.h"
#include "shell/win32/system_machine.h"

namespace app {
namespace {

// Wakes the dialog to run the tasks the workers queued.
constexpr UINT kRunTasksMessage = WM_APP + 1;

constexpr int kTabCount = 4;
// Zero-based position in kTabTexts and in the shownOn columns; SetBusy switches to it.
constexpr int kProgressTab = 3;
constexpr int kStatusBarHeight = 24;
// The filter panel's place on the "Options" tab, in dialog units.
constexpr RECT kFilterPanelArea = {14, 21, 14 + 396, 21 + 56};
constexpr char16_t kLanguageButtonText[] = u"\u00BB\u00BB LNG \u00AB\u00AB";
// The longest dropped path taken, without its terminator: the collection's walk buffers hold 520.
constexpr UINT kDropPathCapacity = 520;

// A developer's start (see TakeDeveloperDocuments): marker file and documents folder.
constexpr const char16_t* kDeveloperMarker = transfer::kDeveloperMarkerFile;
constexpr char16_t kDeveloperDocuments[] = u"kelvasto-developer-documents";

// The after-export action an item of the "Export all +" menu asks for.
int AfterExportActionOf(int command) {
    // IDM_END_AFTER_EXPORT takes the default on purpose of the request's layout: ending the
    // program travels in endAfterExport, while ending together with standby is an action of its
    // own.
    switch (command) {
        case IDM_SHUTDOWN_AFTER_EXPORT:
            return shell::kAfterExportShutdown;
        case IDM_STANDBY_AFTER_EXPORT:
            return shell::kAfterExportStandby;
        case IDM_END_STANDBY_AFTER_EXPORT:
            return shell::kAfterExportStandbyAndClose;
        default:
            return shell::kAfterExportNone;
    }
}

// The "Info" tab's text, and the tabs' labels from left to right.
constexpr int kInfoParagraphs[] = {i18n::kTextInfoParagraph3, i18n::kTextInfoParagraph4};
constexpr int kTabTexts[kTabCount] = {i18n::kTextOptions, i18n::kTextInfoTab, i18n::kTextMoreTab,
                                      i18n::kTextProgressTab};

// Which controls each tab shows; every other tab control is hidden.
struct TabControl {
    int id;
    bool shownOn[kTabCount];
};
// SelectTab goes through this table alone. A control that is not listed, such as the image list,
// keeps its state on each tab change, and a new control of a page needs a row here.
constexpr TabControl kTabControls[] = {
    {IDC_PROGRAM_ICON, {true, false, true, false}},   {IDC_INFO_TEXT, {false, true, false, false}},
    {IDC_MORE_FREEWARE, {false, false, true, false}}, {IDC_WORKER_STATUS, {false, false, false, true}},
    {IDC_PROGRESS, {false, false, false, true}},      {IDC_STOP, {false, false, false, true}},
    {IDC_FILTER_PANEL, {true, false, false, false}},
};
constexpr int kActionButtons[] = {IDC_RESET, IDC_EXPORT_ALL, IDC_EXPORT_ALL_PLUS, IDC_IMPORT};
// The view buttons from left to right.
constexpr int kViewButtons[] = {IDC_VIEW_512, IDC_VIEW_256, IDC_VIEW_128, IDC_VIEW_DETAILS};
// These ids are defined twice, in the resource header and in the modules that handle them, and
// travel between them as plain numbers. A change on one side stops the build here.
static_assert(IDM_EXPORT_SELECTED == transfer::kExportSelectedCommand &&
              IDM_EXPORT_SELECTED_TO_FOLDER == transfer::kExportSelectedToFolderCommand);
static_assert(IDC_VIEW_DETAILS == imaging::kViewDetailsCommand && IDC_VIEW_128 == imaging::kView128Command &&
              IDC_VIEW_256 == imaging::kView256Command && IDC_VIEW_512 == imaging::kView512Command);

using platform::AsWide;

std::u16string Text(int id) { return i18n::GetText(id); }

void SetColumnText(HWND list, int column, const std::u16string& text) {
    LVCOLUMNW info{};
    info.mask = LVCF_TEXT;
    info.pszText = const_cast<wchar_t*>(AsWide(text));
    SendMessageW(list, LVM_SETCOLUMNW, column, reinterpret_cast<LPARAM>(&info));
}

// Columns start without a title; UpdateTexts fills it in and does so again after a language
// change.
void InsertColumn(HWND list, int column, int width) {
    LVCOLUMNW info{};
    info.mask = LVCF_WIDTH | LVCF_TEXT | LVCF_SUBITEM;
    info.cx = width;
    info.iSubItem = column;
    info.pszText = const_cast<wchar_t*>(L"");
    SendMessageW(list, LVM_INSERTCOLUMNW, column, reinterpret_cast<LPARAM>(&info));
}

settings::Rect ToRect(const RECT& rect) { return {rect.left, rect.top, rect.right, rect.bottom}; }

// The details view button's picture: three rows of a small square and a line, as a report looks.
platform::IconHandle MakeDetailsIcon(int size) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = size;
    // A negative height stores the rows from top to bottom, so pixels[y * size + x] is the pixel
    // in row y counted from the top.
    info.bmiHeader.biHeight = -size;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    const platform::GdiObject<HBITMAP> colour(CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0));
    if (!colour) return {};
    auto* pixels = static_cast<std::uint32_t*>(bits);
    std::fill(pixels, pixels + size * size, 0u);
    const int unit = std::max(size / 8, 1);
    for (int row = 0; row < 3; ++row) {
        const int top = unit + row * 2 * unit + row * unit / 2;
        for (int y = top; y < std::min(top + unit + unit / 2, size); ++y) {
            for (int x = unit; x < size - unit; ++x) {
                const bool square = x < unit + unit + unit / 2;
                const bool gap = !square && x < 3 * unit + unit / 2;
                // The top byte FF makes a pixel opaque. Untouched pixels stay 0, which is also
                // what the mask loop below tests for.
                if (!gap) pixels[y * size + x] = square ? 0xFF2060A0u : 0xFF404040u;
            }
        }
    }
    // The mask: 1 where the picture is transparent, in rows of whole 16-bit words.
    const int stride = (size + 15) / 16 * 2;
    // Size 16 needs 2 bytes per row, size 20 needs (20 + 15) / 16 * 2 = 4.
    std::vector<std::uint8_t> maskBits(static_cast<std::size_t>(stride * size), 0);
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            // The highest bit is the leftmost pixel: x = 10 sets 0x80 >> 2 = 0x20 in the row's
            // second byte.
            if (pixels[y * size + x] == 0) maskBits[static_cast<std::size_t>(y * stride + x / 8)] |= 0x80 >> (x % 8);
        }
    }
    const platform::GdiObject<HBITMAP> mask(CreateBitmap(size, size, 1, 1, maskBits.data()));
    if (!mask) return {};
    // The icon holds copies of both bitmaps.
    ICONINFO icon{};
    icon.fIcon = TRUE;
    icon.hbmColor = colour.get();
    icon.hbmMask = mask.get();
    return platform::IconHandle(CreateIconIndirect(&icon));
}

// Starts the picker at the folder given (when it exists).
int CALLBACK FolderPickerCallback(HWND picker, UINT message, LPARAM, LPARAM data) {
    // The selection can be set once the picker reports that it is initialised; TRUE says that data
    // is a path string and not an item id list.
    if (message == BFFM_INITIALIZED && data != 0) SendMessageW(picker, BFFM_SETSELECTIONW, TRUE, data);
    return 0;
}

// The shell's folder picker: no title, file-system folders only, the new dialog style.
MainDialog::PickedFolder ShellFolderPicker(HWND owner, std::u16string_view start) {
    using Outcome = MainDialog::PickedFolder::Outcome;
    // A named local, because the callback receives a pointer to its characters while the picker is
    // open.
    const std::wstring startFolder = platform::ToWide(start);
    BROWSEINFOW info{};
    info.hwndOwner = owner;
    info.ulFlags = BIF_RETURNONLYFSDIRS | BIF_NEWDIALOGSTYLE;
    info.lpfn = FolderPickerCallback;
    info.lParam = startFolder.empty() ? 0 : reinterpret_cast<LPARAM>(startFolder.c_str());
    const platform::ItemIdList chosen(SHBrowseForFolderW(&info));
    if (!chosen) return {Outcome::kCancelled, {}};
    wchar_t path[MAX_PATH] = {};
    // A virtual folder can be picked but has no path. It is told apart from a cancel so that the
    // callers can show a message for it.
    const bool hasPath = SHGetPathFromIDListW(chosen.get(), path) && path[0] != L'\0';
    if (!hasPath) return {Outcome::kNoFileSystemPath, {}};
    return {Outcome::kChosen, platform::FromWide(path)};
}

}  // namespace

// The constructing thread is remembered as the interface thread, so it has to be the one that
// later creates the window and runs the message loop. The engine gets this object for three of its
// interfaces and may call it from its workers.
MainDialog::MainDialog(exporter::RunFlags& flags, std::u16string startCommandLine)
    : flags_(flags),
      startCommandLine_(std::move(startCommandLine)),
      engine_(flags, {*this, *this, *this}),
      interfaceThread_(GetCurrentThreadId()),
      machine_(&shell::SystemMachine()),
      folderPicker_(ShellFolderPicker) {
    engine_.Scanner().SetWarningSink([this](std::u16string_view text) { AddWarning(text); });
    // Wraps the body of a worker thread in OLE initialisation. SUCCEEDED also covers S_FALSE,
    // which needs its OleUninitialize too; after a failure the body still runs, without the
    // closing call.
    engine_.SetThreadStart([](const std::function<void()>& body) {
        const HRESULT ole = OleInitialize(nullptr);
        body();
        if (SUCCEEDED(ole)) OleUninitialize();
    });
}

MainDialog::~MainDialog() {
    // Stop requests come before the waits, so the export and the scan wind down at the same time.
    // Both report to this object and must have ended before its members go away.
    engine_.Usage().Stop();
    // A running export stops after the item it writes, a scan after the entry it visits.
    engine_.StopExport();
    flags_.ScanAbort.store(true);
    engine_.WaitForExport();
    collection_.WaitForFolderScan();
    StopThumbnailWorker();
    // The window goes first: its controls still use the font, the icon and the brush.
    Destroy();
}

bool MainDialog::Create(HINSTANCE instance) {
    if (!CreateModeless(instance, IDD_MAIN_DIALOG, nullptr)) return false;
    // The dialog is initialised by now. Showing it sends WM_SHOWWINDOW, on which OnFirstShow
    // restores the stored placement.
    ShowWindow(Window(), SW_SHOW);
    return true;
}

void MainDialog::TakeCommandLine(std::u16string_view commandLine) {
    // The usage worker is stopped before the collection changes; RowsChanged starts it again for
    // the new rows.
    engine_.Usage().Stop();
    collection_.TakeCommandLine(commandLine);
}

void MainDialog::SetFolderOpener(FolderOpener opener) { folderOpener_ = std::move(opener); }

void MainDialog::SetFolderPicker(FolderPicker picker) { folderPicker_ = std::move(picker); }

void MainDialog::SetMachine(shell::Machine& machine) {
    // The after-export action uses the pointer here and the program menu's shell holds its own, so
    // both are switched together. The machine must outlive the dialog.
    machine_ = &machine;
    programMenu_.Shell().SetMachine(machine);
}

void MainDialog::StopThumbnailWorker() {
    // Asks first and joins last. A plain join would hang if the worker were waiting in a
    // SendMessage to a window of this thread.
    thumbnailList_.RequestWorkerStop();
    // The worker may be inside a message sent to the image list: it ends once that is handled.
    while (!thumbnailList_.WorkerStopped()) {
        MSG message;
        // PeekMessageW delivers messages sent by other threads as a side effect; with these flags,
        // posted messages stay in the queue for the normal loop.
        PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
        // Waits 5 ms at most, so that WorkerStopped is asked again even if no message comes.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_SENDMESSAGE);
    }
    thumbnailList_.StopWorker();
}

void MainDialog::WaitForExportWorker() { engine_.WaitForExport(); }

// ---- Work from other threads --------------------------------------------------------------

void MainDialog::RunOnInterfaceThread(std::function<void()> task) {
    // On the interface thread the task runs at once, ahead of tasks that workers have already
    // queued. Order is kept among queued tasks but not between the two ways.
    if (GetCurrentThreadId() == interfaceThread_) {
        task();
        return;
    }
    {
        std::lock_guard<std::mutex> guard(taskLock_);
        tasks_.push_back(std::move(task));
    }
    // A failed post leaves the task queued for the next wake-up.
    const HWND target = postTarget_.load();
    // The target is null before OnInitDialog and after WM_DESTROY; a task queued then gets no
    // wake-up of its own.
    if (target) PostMessageW(target, kRunTasksMessage, 0, 0);
}

void MainDialog::RunQueuedTasks() {
    std::deque<std::function<void()>> tasks;
    {
        std::lock_guard<std::mutex> guard(taskLock_);
        // The tasks run outside the lock. One of them may show a modal window whose message loop
        // delivers the next wake-up to this method, and locking the same mutex again on this
        // thread would hang.
        tasks.swap(tasks_);
    }
    for (std::function<void()>& task : tasks) {
        // An exception from one task must neither escape into the window procedure nor keep the
        // rest of the batch from running.
        try {
            task();
        } catch (...) {
        }
    }
}

// ---- Initialisation -----------------------------------------------------------------------

INT_PTR MainDialog::OnInitDialog() {
    imaging::StartGdiPlus();
    const HWND window = Window();
    // From here on, tasks of other threads are posted to this window.
    postTarget_.store(window);
    const auto instance = reinterpret_cast<HINSTANCE>(GetWindowLongPtrW(window, GWLP_HINSTANCE));
    // LR_SHARED leaves the icons in the system's ownership, so there is no handle to destroy.
    const auto icon = [&](int metricX, int metricY) {
        return static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(IDI_PROGRAM), IMAGE_ICON,
                                             GetSystemMetrics(metricX), GetSystemMetrics(metricY), LR_SHARED));
    };
    SendMessageW(window, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon(SM_CXICON, SM_CYICON)));
    SendMessageW(window, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon(SM_CXSMICON, SM_CYSMICON)));

    programMenu_.Attach();
    CreateControls();
    // Created after the controls, as it takes the window handle of the image list.
    transfer_ = std::make_unique<transfer::ImageListTransfer>(transfer::TransferWiring{
        window, imageList_, &tables_, this, [this](std::u16string_view text) { AddInfo(text); },
        [this](bool askFolder) { ExportSelection(askFolder); }});
    // Also needs the finished controls: the theme is applied to each child window that exists at
    // this moment.
    ApplyTheme(DarkThemeWanted(SystemOffersDarkMode(), SystemAppsUseDarkTheme(), DarkThemeSwitchedOn() ? 0 : 1));

    settings::ProgramSettings& programSettings = settings::Settings();
    // Loaded before the parts that depend on it: the message list, the watermark settings of the
    // thumbnails and the list mode.
    settings::LoadDialogSettings(programSettings);
    messageListShown_ = programSettings.showWarningList.value != 0;
    ShowWindow(messageList_, messageListShown_ ? SW_SHOW : SW_HIDE);
    SendMessageW(Item(IDC_PROGRESS), PBM_SETRANGE32, 0, exporter::kProgressRange);
    SelectTab(settings::LoadTabSelection());
    UpdateTexts();
    thumbnails_ =
        std::make_unique<imaging::ListViewThumbnails>(imageList_, imaging::WatermarkSettingsFrom(programSettings));
    // The list window has to be set before ApplyListMode, which returns without effect while
    // thumbnails_ is null.
    thumbnailList_.SetListWindow(thumbnails_.get(), thumbnails_.get());
    ApplyListMode();
    Layout();
    RefreshFilters();
    // The pattern sets were filled from the filter fields just before, the same order as for
    // dropped files and a folder scan. A command line of kMinCommandLine characters or fewer is
    // passed over.
    if (startCommandLine_.size() > intake::kMinCommandLine) collection_.TakeCommandLine(startCommandLine_);
    tables_.RefreshList(false);
    TakeDeveloperDocuments();
    programMenu_.Shell().RefreshContextMenuOnce();

    SetTimer(window, TIMER_BUTTON_STATES, 100, nullptr);
    return TRUE;
}

void MainDialog::TakeDeveloperDocuments() {
    // A developer's start: with the marker file in the current folder, the documents of the folder
    // beside it are listed at once.
    wchar_t current[MAX_PATH] = {};
    const DWORD length = GetCurrentDirectoryW(MAX_PATH, current);
    // A length of MAX_PATH or more is the size needed; the buffer then holds no usable path.
    if (length == 0 || length >= MAX_PATH) return;
    std::u16string folder = platform::FromWide(std::wstring_view(current, length));
    // The root of a drive already ends in a backslash, other folders do not.
    if (!folder.ends_with(u'\\')) folder += u'\\';
    if (!platform::IsExistingFile(folder + kDeveloperMarker)) return;
    const std::vector<std::u16string> documents{folder + kDeveloperDocuments};
    collection_.TakeDroppedFiles(documents);
    tables_.RefreshList(false);
}

void MainDialog::CreateControls() {
    const HWND window = Window();
    const auto instance = reinterpret_cast<HINSTANCE>(GetWindowLongPtrW(window, GWLP_HINSTANCE));
    imageList_ = Item(IDC_IMAGE_LIST);
    messageList_ = Item(IDC_MESSAGE_LIST);
    tabs_ = Item(IDC_TABS);

    if (filterPanel_.Create(instance, window, IDC_FILTER_PANEL)) {
        RECT area = kFilterPanelArea;
        // Turns dialog units into pixels for the dialog's font, so the panel keeps its place on
        // the tab when that font has another size.
        MapDialogRect(window, &area);
        SetWindowPos(filterPanel_.Window(), HWND_TOP, area.left, area.top, area.right - area.left,
                     area.bottom - area.top, SWP_NOACTIVATE);
    }

    softPaint_ = SoftPaintSetting();
    // Created without a size: on the WM_SIZE that Layout sends, a status bar places itself along
    // the bottom edge.
    statusBar_ = CreateWindowExW(0, STATUSCLASSNAMEW, AsWide(i18n::GetText(i18n::kTextReady)),
                                 WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | SBARS_SIZEGRIP, 0, 0, 0, 0, window,
                                 reinterpret_cast<HMENU>(static_cast<INT_PTR>(IDC_STATUS_BAR)), instance, nullptr);
    SendMessageW(statusBar_, SB_SETMINHEIGHT, kStatusBarHeight, 0);
    // The look is passed as a callback over softPaint_ and palette_, since ApplyTheme and
    // RepaintChrome change both after this point.
    InstallStatusBarPainting(statusBar_, [this] {
        return StatusBarLook{softPaint_ || palette_.dark, softPaint_, palette_};
    });
    // The link buttons lie on the status bar's right end.
    const auto dialogFont = reinterpret_cast<HFONT>(SendMessageW(window, WM_GETFONT, 0, 0));
    for (const int id : {IDC_HOME_LINK, IDC_DONATE}) {
        // Size and place come from LayoutLinkBar, once the texts are known.
        const HWND link =
            CreateWindowExW(0, L"BUTTON", L"", WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON | BS_FLAT, 0, 0, 0, 0,
                            window, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance, nullptr);
        if (link && dialogFont) SendMessageW(link, WM_SETFONT, reinterpret_cast<WPARAM>(dialogFont), FALSE);
    }

    InstallTabPainting(tabs_, [this] { return palette_; });
    // The tab control lies under the controls of its pages.
    SetWindowPos(tabs_, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    for (int tab = 0; tab < kTabCount; ++tab) {
        TCITEMW item{};
        item.mask = TCIF_TEXT;
        item.pszText = const_cast<wchar_t*>(L"");
        SendMessageW(tabs_, TCM_INSERTITEMW, tab, reinterpret_cast<LPARAM>(&item));
    }

    SendMessageW(imageList_, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_FULLROWSELECT | LVS_EX_DOUBLEBUFFER,
                 LVS_EX_FULLROWSELECT | LVS_EX_DOUBLEBUFFER);
    InsertColumn(imageList_, 0, 330);
    InsertColumn(imageList_, 1, 90);
    InsertColumn(imageList_, 2, 330);

    SendMessageW(messageList_, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_FULLROWSELECT, LVS_EX_FULLROWSELECT);
    InsertColumn(messageList_, 0, 400);
    // Icons 0 information, 1 error, 2 warning; the list view destroys the image list with itself.
    const HIMAGELIST icons =
        ImageList_Create(GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON), ILC_COLOR32 | ILC_MASK, 3, 0);
    if (icons) {
        // The order of adding gives the icon index that InsertMessageRow puts into iImage, so a
        // new icon belongs at the end.
        for (const LPCWSTR stock : {IDI_INFORMATION, IDI_ERROR, IDI_WARNING}) {
            ImageList_AddIcon(icons, LoadIconW(nullptr, stock));
        }
        SendMessageW(messageList_, LVM_SETIMAGELIST, LVSIL_SMALL, reinterpret_cast<LPARAM>(icons));
    }

    // Kept in a member because the button stores the handle without owning it; the icon has to
    // live as long as the button shows it.
    detailsIcon_ = MakeDetailsIcon(GetSystemMetrics(SM_CXSMICON));
    if (detailsIcon_)
        SendDlgItemMessageW(window, IDC_VIEW_DETAILS, BM_SETIMAGE, IMAGE_ICON,
                            reinterpret_cast<LPARAM>(detailsIcon_.get()));

    // "More Freeware" in a heavy italic, larger than the dialog font.
    LOGFONTW font{};
    if (dialogFont && GetObjectW(dialogFont, sizeof(font), &font) == sizeof(font)) {
        // Keeps the sign, which says how the height is measured: -12 becomes -18, and -11 becomes
        // -16 by truncation.
        font.lfHeight = font.lfHeight * 3 / 2;
        font.lfWeight = 900;
        font.lfItalic = TRUE;
        // The control does not copy the font, so moreFont_ owns it until the window is gone.
        moreFont_.reset(CreateFontIndirectW(&font));
        if (moreFont_) SendMessageW(Item(IDC_MORE_FREEWARE), WM_SETFONT, reinterpret_cast<WPARAM>(moreFont_.get()), TRUE);
    }
}

void MainDialog::UpdateTexts() {
    // May be asked for from any thread. The work reads the language when it runs, so a queued call
    // shows the language current at that time.
    RunOnInterfaceThread([this] {
        if (!Window()) return;
        const char16_t* product = i18n::GetProductText(i18n::kProductTitle);
        std::u16string title = product ? product : u"Kelvasto";
        title += u" [Unicode]";
        if (settings::PortableInUse()) title += u" - Portable";
        SetWindowTextW(Window(), AsWide(title));

        for (int tab = 0; tab < kTabCount; ++tab) {
            // A named string, as pszText points into it until the message below has been handled.
            const std::u16string label = Text(kTabTexts[tab]);
            TCITEMW item{};
            item.mask = TCIF_TEXT;
            item.pszText = const_cast<wchar_t*>(AsWide(label));
            SendMessageW(tabs_, TCM_SETITEMW, tab, reinterpret_cast<LPARAM>(&item));
        }
        SetDlgItemTextW(Window(), IDC_RESET, AsWide(Text(i18n::kTextReset)));
        SetDlgItemTextW(Window(), IDC_EXPORT_ALL, AsWide(Text(i18n::kTextExportAll)));
        SetDlgItemTextW(Window(), IDC_EXPORT_ALL_PLUS, AsWide(Text(i18n::kTextExportAllPlus)));
        SetDlgItemTextW(Window(), IDC_IMPORT, AsWide(Text(i18n::kTextImport)));
        SetDlgItemTextW(Window(), IDC_STOP, AsWide(Text(i18n::kTextStop)));
        SetDlgItemTextW(Window(), IDC_MORE_FREEWARE, AsWide(u"... " + Text(i18n::kTextMoreFreeware)));
        const std::u16string info = i18n::WithLineBreaks(Text(kInfoParagraphs[0])) + u"\r\n\r\n" +
                                    i18n::WithLineBreaks(Text(kInfoParagraphs[1]));
        SetDlgItemTextW(Window(), IDC_INFO_TEXT, AsWide(info));

        SetColumnText(imageList_, 0, Text(i18n::kTextPathColumn));
        SetColumnText(imageList_, 1, Text(i18n::kTextSizeColumn));
        SetColumnText(imageList_, 2, Text(i18n::kTextUsedIn));
        SetColumnText(messageList_, 0, Text(i18n::kTextMessagesColumn));
        SetDlgItemTextW(Window(), IDC_LANGUAGE, AsWide(kLanguageButtonText));
        SetDlgItemTextW(Window(), IDM_CLOSE, AsWide(u"\u00BB\u00BB " + Text(i18n::kTextExit) + u" \u00AB\u00AB"));
        // Section 0 has a home text of its own; all other languages share the second one.
        const char16_t* home =
            i18n::GetProductText(i18n::CurrentLanguage() == 0 ? i18n::kProductHomeFirst : i18n::kProductHomeOther);
        SetDlgItemTextW(Window(), IDC_HOME_LINK, AsWide(home ? home : u""));
        SetDlgItemTextW(Window(), IDC_DONATE, AsWide(Text(i18n::kTextDonate)));
        // The link buttons are as wide as their texts, so new texts need a new layout.
        Layout();
        filterPanel_.UpdateTexts();
        programMenu_.UpdateTexts();
        InvalidateRect(Window(), nullptr, TRUE);
    });
}

// ---- Operations ---------------------------------------------------------------------------

void MainDialog::RefreshFilters() { filterPanel_.RefreshFilters(); }

void MainDialog::SelectTab(int index) {
    RunOnInterfaceThread([this, index] {
        // A stored selection outside the tabs is moved to the nearest one: -1 gives 0 and 9 gives
        // 3.
        const int tab = std::clamp(index, 0, kTabCount - 1);
        currentTab_.store(tab);
        if (!Window()) return;
        for (const TabControl& control : kTabControls) {
            ShowWindow(Item(control.id), control.shownOn[tab] ? SW_SHOW : SW_HIDE);
        }
        // TCM_SETCURSEL sends no TCN_SELCHANGE, so a change that began with that notification does
        // not come back here.
        SendMessageW(tabs_, TCM_SETCURSEL, tab, 0);
        // Also stores a tab that SetBusy chose; the next start opens with it.
        settings::SaveTabSelection(tab);
    });
}

void MainDialog::SetBusy(bool busy) {
    // Set at once on the calling thread, before the window changes are queued, so that the button
    // timer already leaves the buttons alone.
    busy_.store(busy);
    RunOnInterfaceThread([this, busy] {
        if (!Window()) return;
        EnableWindow(Item(IDC_STOP), busy ? TRUE : FALSE);
        // Selected both when work starts and when it ends. The tab control is disabled in between,
        // so the user cannot leave the progress page.
        SelectTab(kProgressTab);
        EnableWindow(tabs_, busy ? FALSE : TRUE);
        for (const int id : kActionButtons) EnableWindow(Item(id), busy ? FALSE : TRUE);
    });
}

std::u16string MainDialog::WithDateTime(std::u16string_view kind, std::u16string_view text) const {
    wchar_t date[96] = {};
    wchar_t time[96] = {};
    // If the date or the time cannot be formatted, its part stays empty and the message is still
    // shown.
    if (GetDateFormatW(LOCALE_USER_DEFAULT, DATE_SHORTDATE, nullptr, nullptr, date, 96) == 0) date[0] = 0;
    if (GetTimeFormatW(LOCALE_USER_DEFAULT, 0, nullptr, nullptr, time, 96) == 0) time[0] = 0;
    std::u16string row = platform::FromWide(date);
    row += u' ';
    row += platform::FromWide(time);
    row += kind;
    row += text;
    return row;
}

void MainDialog::AddInfo(std::u16string_view text) {
    // Put together before queuing, so the row carries the time of the event and not the time at
    // which the interface thread got to it.
    std::u16string row = WithDateTime(u": Info: ", text);
    RunOnInterfaceThread([this, row = std::move(row)] { InsertMessageRow(row, exporter::kInfoIcon); });
}

void MainDialog::AddWarning(std::u16string_view text) {
    std::u16string row = WithDateTime(u": Warning: ", text);
    RunOnInterfaceThread([this, row = std::move(row)] { InsertMessageRow(row, exporter::kWarningIcon); });
}

void MainDialog::AddMessageRow(std::u16string_view text, int icon) {
    // Takes the text as it is, without a date and time in front.
    RunOnInterfaceThread([this, row = std::u16string(text), icon] { InsertMessageRow(row, icon); });
}

void MainDialog::InsertMessageRow(const std::u16string& text, int icon) {
    if (!messageList_) return;
    LVITEMW item{};
    item.mask = LVIF_TEXT | LVIF_IMAGE;
    // Inserted at the top: the newest message is the first row.
    item.iItem = 0;
    item.iImage = icon;
    item.pszText = const_cast<wchar_t*>(AsWide(text));
    SendMessageW(messageList_, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));
}

void MainDialog::ResetList() {
    RunOnInterfaceThread([this] {
        if (imageList_) {
            // The list is emptied before the tables, so it does not ask for the text of rows whose
            // data are gone. The usage worker is stopped before the tables are cleared.
            SendMessageW(imageList_, LVM_DELETEALLITEMS, 0, 0);
            SendMessageW(imageList_, LVM_SETITEMCOUNT, 0, 0);
        }
        thumbnailList_.Reset();
        engine_.Usage().Stop();
        tables_.ClearItemTables();
    });
}

void MainDialog::RowsChanged() {
    // The count is read when the change is applied: a change queued by a worker and applied after
    // a newer one of the interface thread still shows the newest rows.
    RunOnInterfaceThread([this] {
        if (!imageList_) return;
        SendMessageW(imageList_, LVM_SETITEMCOUNT, 0, 0);
        SendMessageW(imageList_, LVM_SETITEMCOUNT, tables_.RowCount(), 0);
        // The usage column fills in for the rows whose documents have not been read yet.
        if (IsWindowVisible(Window())) engine_.Usage().Start();
    });
}

void MainDialog::RowTextsChanged() {
    // Any thread: only marks the list for painting.
    if (imageList_) InvalidateRect(imageList_, nullptr, FALSE);
}

void MainDialog::SetStatusBarText(std::u16string_view text) {
    // The task owns a copy of the text, because the caller's view may have ended by the time a
    // queued task runs.
    RunOnInterfaceThread([this, text = std::u16string(text)] {
        if (statusBar_) SendMessageW(statusBar_, SB_SETTEXTW, 0, reinterpret_cast<LPARAM>(AsWide(text)));
    });
}

void MainDialog::StartStatusTimer(int milliseconds) {
    RunOnInterfaceThread([this, milliseconds] {
        // The fixed id makes a second start replace the running timer instead of adding another.
        // Zero and negative periods become 1 ms.
        if (Window()) SetTimer(Window(), TIMER_STATUS_TEXT, static_cast<UINT>(std::max(milliseconds, 1)), nullptr);
    });
}

void MainDialog::StopStatusTimer() {
    RunOnInterfaceThread([this] {
        if (!Window()) return;
        KillTimer(Window(), TIMER_STATUS_TEXT);
        // The last status is shown even when the timer had no tick after it (a busy interface).
        ShowStatusText();
    });
}

void MainDialog::SetWindowTitle(std::u16string_view title) {
    RunOnInterfaceThread([this, title = std::u16string(title)] {
        if (Window()) SetWindowTextW(Window(), AsWide(title));
    });
}

void MainDialog::SetWorkerStatusText(std::u16string_view text) {
    RunOnInterfaceThread([this, text = std::u16string(text)] {
        if (Window()) SetDlgItemTextW(Window(), IDC_WORKER_STATUS, AsWide(text));
    });
}

void MainDialog::SetProgressPosition(int position) {
    RunOnInterfaceThread([this, position] {
        if (Window()) SendMessageW(Item(IDC_PROGRESS), PBM_SETPOS, position, 0);
    });
}

void MainDialog::OpenFolder(std::u16string_view folder) {
    // An opener that has been set takes the place of the shell, for folders here and for paths in
    // OpenWithShell.
    if (folderOpener_) {
        folderOpener_(folder);
        return;
    }
    // The view need not end in a zero character, which ShellExecuteW requires, so the path is
    // copied.
    const std::wstring path = platform::ToWide(folder);
    ShellExecuteW(nullptr, L"open", path.c_str(), nullptr, nullptr, SW_SHOWMAXIMIZED);
}

void MainDialog::SendCommand(int command) {
    // Posted rather than sent: the caller does not wait, and the command runs after the message
    // now being handled. Without a window the command is dropped.
    const HWND target = postTarget_.load();
    if (target) PostMessageW(target, WM_COMMAND, static_cast<WPARAM>(command), 0);
}

void MainDialog::RunAfterExportAction(int action) {
    // The countdown is modal over the dialog, so it runs on the interface thread: the worker ends
    // without waiting for that thread, and the close request is posted for after the countdown.
    RunOnInterfaceThread([this, action] {
        if (!Window()) return;
        shell::RunAfterExportAction(Window(), action, *machine_, [this] { SendCommand(IDM_CLOSE); });
    });
}

// ---- Messages -----------------------------------------------------------------------------

INT_PTR MainDialog::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case kRunTasksMessage:
            RunQueuedTasks();
            return TRUE;
        case WM_COMMAND: {
            // The low word is the control or menu id; the notification code in the high word is
            // not looked at.
            const int command = LOWORD(wParam);
            // The program menu's commands, "Donate" of the status bar among them.
            if (programMenu_.OnCommand(command)) return TRUE;
            switch (command) {
                case 1:  // Enter
                case IDM_NOTHING:
                    return TRUE;
                // The commands that OnCommand handles. An id missing from this list is answered
                // with FALSE, so a new command needs a case both here and there.
                case IDM_CLOSE:
                case IDC_RESET:
                case IDC_EXPORT_ALL:
                case IDC_EXPORT_ALL_PLUS:
                case IDM_END_AFTER_EXPORT:
                case IDM_SHUTDOWN_AFTER_EXPORT:
                case IDM_STANDBY_AFTER_EXPORT:
                case IDM_END_STANDBY_AFTER_EXPORT:
                case IDM_EXPORT_ONCE:
                case IDM_EXPORT_SELECTED:
                case IDM_EXPORT_SELECTED_TO_FOLDER:
                case IDC_STOP:
                case IDC_MORE_FREEWARE:
                case IDC_LANGUAGE:
                case IDC_IMPORT:
                case IDC_HOME_LINK:
                    OnCommand(command);
                    return TRUE;
                case IDC_VIEW_DETAILS:
                case IDC_VIEW_128:
                case IDC_VIEW_256:
                case IDC_VIEW_512:
                    OnViewCommand(command);
                    return TRUE;
                default:
                    return FALSE;
            }
        }
        case WM_TIMER:
            OnTimer(wParam);
            return TRUE;
        case WM_INITMENUPOPUP:
            return programMenu_.OnInitMenuPopup(reinterpret_cast<HMENU>(wParam)) ? TRUE : FALSE;
        case WM_DROPFILES:
            OnDropFiles(reinterpret_cast<HDROP>(wParam));
            return TRUE;
        case WM_SIZE:
            Layout();
            return TRUE;
        case WM_ERASEBKGND:
            PaintBackground(reinterpret_cast<HDC>(wParam));
            // The answer to this message goes through SetResult, while the TRUE returned says that
            // it was handled.
            SetResult(TRUE);
            return TRUE;
        case WM_CTLCOLORDLG:
        case WM_CTLCOLORSTATIC:
        case WM_CTLCOLORBTN:
            // For the colour messages the dialog procedure's return value is the brush itself, so
            // nothing is set with SetResult.
            return ControlColours(reinterpret_cast<HDC>(wParam));
        case WM_GETMINMAXINFO:
            // Windows may ask for the limits before Layout has measured the template; the default
            // limits stay in force until then.
            if (layoutCaptured_) reinterpret_cast<MINMAXINFO*>(lParam)->ptMinTrackSize = minimumTrackSize_;
            return TRUE;
        case WM_SHOWWINDOW:
            // A non-zero wParam means that the window is being shown. FALSE leaves the usual
            // handling in place.
            if (wParam && !shownOnce_) OnFirstShow();
            return FALSE;
        case WM_NOTIFY: {
            const auto* header = reinterpret_cast<const NMHDR*>(lParam);
            if (header->idFrom == IDC_TABS && header->code == TCN_SELCHANGE) {
                // The control has already switched when this notification comes, so TCM_GETCURSEL
                // gives the new tab.
                SelectTab(static_cast<int>(SendMessageW(tabs_, TCM_GETCURSEL, 0, 0)));
                return TRUE;
            }
            if (header->idFrom == IDC_IMAGE_LIST && header->code == LVN_GETDISPINFOW) {
                OnGetDispInfo(reinterpret_cast<NMLVDISPINFOW*>(lParam));
                return TRUE;
            }
            // Left-button drags only.
            if (header->idFrom == IDC_IMAGE_LIST && header->code == LVN_BEGINDRAG && transfer_) {
                transfer_->StartImageDrag();
                return TRUE;
            }
            return FALSE;
        }
        case WM_CONTEXTMENU:
            return transfer_ && transfer_->ShowImageListMenu() ? TRUE : FALSE;
        case WM_DESTROY:
            // Saved while the window still has a position. Clearing the target afterwards keeps
            // workers from posting to a destroyed window.
            SavePlacement();
            postTarget_.store(nullptr);
            return TRUE;
        default:
            return FALSE;
    }
}

void MainDialog::OnCommand(int command) {
    switch (command) {
        case IDM_CLOSE:
            CloseSequence();
            break;
        case IDC_RESET:
            ResetList();
            break;
        case IDC_EXPORT_ALL:
        case IDM_END_AFTER_EXPORT:
        case IDM_SHUTDOWN_AFTER_EXPORT:
        case IDM_STANDBY_AFTER_EXPORT:
        case IDM_END_STANDBY_AFTER_EXPORT: {
            engine::ExportRequest request;
            // A plain IDC_EXPORT_ALL leaves this false and gets kAfterExportNone, so nothing
            // follows its export.
            request.endAfterExport = command == IDM_END_AFTER_EXPORT;
            request.afterExportAction = AfterExportActionOf(command);
            StartExport(std::move(request));
            break;
        }
        case IDC_EXPORT_ALL_PLUS:
            ShowAfterExportMenu();
            break;
        case IDM_EXPORT_ONCE: {
            engine::ExportRequest request;
            request.distinct = true;
            StartExport(std::move(request));
            break;
        }
        case IDM_EXPORT_SELECTED:
        case IDM_EXPORT_SELECTED_TO_FOLDER:
            ExportSelection(command == IDM_EXPORT_SELECTED_TO_FOLDER);
            break;
        case IDC_STOP:
            // One button for both kinds of work: the export and the folder scan are each told to
            // stop. The buttons come back without waiting for the worker to end.
            engine_.StopExport();
            flags_.ScanAbort.store(true);
            SetBusy(false);
            break;
        case IDC_MORE_FREEWARE:
            shell::OpenWebAddress(shell::WebLink::kMoreFreeware);
            break;
        case IDC_LANGUAGE:
            languageMenu_.ShowLanguageMenu(Window(), Item(IDC_LANGUAGE));
            break;
        case IDC_IMPORT:
            StartFolderScan();
            break;
        case IDC_HOME_LINK:
            shell::OpenWebAddress(shell::WebLink::kThanks);
            break;

        default:
            break;
    }
}

void MainDialog::OnTimer(UINT_PTR timer) {
    const HWND window = Window();
    switch (timer) {
        case TIMER_CLOSE:
            // Windows timers repeat until they are killed, so the one-shot timers end themselves
            // first.
            KillTimer(window, TIMER_CLOSE);
            SavePlacement();
            // Ends the message loop; kExitClosed is the exit code passed with WM_QUIT.
            PostQuitMessage(kExitClosed);
            break;
        case TIMER_APPLY_VIEW:
            KillTimer(window, TIMER_APPLY_VIEW);
            ApplyListMode();
            break;
        case TIMER_BUTTON_STATES:
            // The first tick comes after 100 ms, the others every 300 ms.
            SetTimer(window, TIMER_BUTTON_STATES, 300, nullptr);
            UpdateButtonStates();
            if (imageList_) {
                // The usage worker reads the documents of the rows on screen first.
                const int top = static_cast<int>(SendMessageW(imageList_, LVM_GETTOPINDEX, 0, 0));
                const int page = static_cast<int>(SendMessageW(imageList_, LVM_GETCOUNTPERPAGE, 0, 0));
                // The range has at least one row, even when the list is too low for a whole one:
                // top 40 and page 0 give 40 to 41.
                engine_.Usage().SetVisibleRows(top, top + std::max(page, 1));
            }
            break;
        case TIMER_STATUS_TEXT:
            ShowStatusText();
            break;
        default:
            break;
    }
}

void MainDialog::ShowStatusText() {
    std::u16string status = catalogue::CurrentStatusText();
    // An unchanged status moves nothing, the progress bar included.
    if (status == shownStatusText_) return;
    shownStatusText_ = std::move(status);
    SetDlgItemTextW(Window(), IDC_WORKER_STATUS, AsWide(shownStatusText_));
    // Moves while intake runs, as a sign of life: the amount of work is not known.
    SendMessageW(Item(IDC_PROGRESS), PBM_SETPOS, (std::rand() % 100) * 100, 0);
}

void MainDialog::UpdateButtonStates() {
    const int count = static_cast<int>(SendMessageW(imageList_, LVM_GETITEMCOUNT, 0, 0));
    // While work runs the count is not remembered, so the first tick afterwards still sees a
    // change made meanwhile.
    if (count == rememberedRowCount_ || busy_.load()) return;
    rememberedRowCount_ = count;
    for (const int id : {IDC_RESET, IDC_EXPORT_ALL, IDC_EXPORT_ALL_PLUS}) {
        EnableWindow(Item(id), count > 0 ? TRUE : FALSE);
    }
}

void MainDialog::OnDropFiles(HDROP drop) {
    // Owns the drop handle on each way out of the method.
    platform::DropHandle dropList(drop);
    std::vector<std::u16string> paths;
    // The index 0xFFFFFFFF asks for the number of files instead of a name.
    const UINT count = DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0) & 0xFFFF;
    for (UINT i = 0; i < count; ++i) {
        // A path that does not fit is left out instead of being taken cut to another path.
        const UINT length = DragQueryFileW(drop, i, nullptr, 0);
        // The buffer also needs room for the terminator: 519 characters are taken, 520 are not.
        if (length == 0 || length >= kDropPathCapacity) continue;
        wchar_t buffer[kDropPathCapacity] = {};
        const UINT copied = DragQueryFileW(drop, i, buffer, kDropPathCapacity);
        paths.push_back(platform::FromWide(std::wstring_view(buffer, std::min(copied, kDropPathCapacity - 1))));
    }
    // The paths are copies, so the handle can go before the intake, which may take long.
    dropList.reset();
    RefreshFilters();
    engine_.Usage().Stop();
    collection_.TakeDroppedFiles(paths);
    tables_.RefreshList(false);
}

void MainDialog::OnGetDispInfo(NMLVDISPINFOW* info) {
    LVITEMW& item = info->item;
    // The list view keeps no texts and asks for the cells it needs, in a buffer of cchTextMax
    // characters. For a row that the tables no longer know the text is set empty, so that no old
    // buffer content is drawn.
    if ((item.mask & LVIF_TEXT) && item.pszText && item.cchTextMax > 0 &&
        !tables_.GetRowText(item.iItem, item.iSubItem, platform::AsUtf16(item.pszText), item.cchTextMax)) {
        item.pszText[0] = L'\0';
    }
    imaging::OnGetDispInfo(thumbnailList_, info);
}

void MainDialog::OnViewCommand(int command) {
    for (const imaging::ListModeView& mode : imaging::kListModes) {
        if (mode.viewCommand == command) settings::Settings().listMode.Set(mode.mode);
    }
    // The view changes when the timer fires. Further clicks restart the same timer, so several in
    // a row lead to one change.
    ScheduleViewRefresh(10);
}

void MainDialog::ScheduleViewRefresh(int milliseconds) {
    RunOnInterfaceThread([this, milliseconds] {
        if (Window()) SetTimer(Window(), TIMER_APPLY_VIEW, static_cast<UINT>(std::max(milliseconds, 1)), nullptr);
    });
}

void MainDialog::ApplyListMode() {
    RunOnInterfaceThread([this] {
        // thumbnails_ is still null during the first part of OnInitDialog, which calls this again
        // once it is set.
        if (!Window() || !thumbnails_) return;
        const imaging::ListModeChoice choice = thumbnailList_.ApplyListMode(settings::Settings().listMode.value);
        tables_.RefreshList(true);
        UpdateViewButtons(choice.viewCommand);
    });
}

void MainDialog::UpdateViewButtons(std::optional<int> currentCommand) {
    // The button of the current view is disabled. Without a current command the comparison is
    // false for each id, so all four stay enabled.
    for (const int id : kViewButtons) EnableWindow(Item(id), currentCommand == id ? FALSE : TRUE);
}

void MainDialog::StartFolderScan() {
    RefreshFilters();
    settings::StringSetting& lastFolder = settings::Settings().lastFolder;
    lastFolder.Load();
    const PickedFolder picked = folderPicker_ ? folderPicker_(Window(), lastFolder.Value()) : PickedFolder{};
    if (picked.outcome == PickedFolder::Outcome::kNoFileSystemPath) {
        MessageBoxW(Window(), AsWide(Text(i18n::kTextNoFolderPath)), nullptr, MB_OK | MB_ICONSTOP);
        return;
    }
    // Cancelled: the stored folder and a running usage worker stay as they are.
    if (picked.outcome != PickedFolder::Outcome::kChosen || picked.folder.empty()) return;
    // One scan at a time; the button is disabled while one runs, a late click does nothing.
    if (collection_.FolderScanRunning()) return;
    // Remembered once the scan is certain to be asked for, as the start of the next picker.
    lastFolder.Set(picked.folder);
    engine_.Usage().Stop();
    collection_.StartFolderScanWorker(picked.folder);
}

void MainDialog::StartExport(engine::ExportRequest request) {
    // CloseSequence hides the window when no export runs; a command that arrives after that starts
    // nothing.
    if (!IsWindowVisible(Window())) return;
    // A request made while the previous export still runs or ends waits for it in the engine.
    engine_.StartExport(std::move(request));
}

void MainDialog::ExportSelection(bool askFolder) {
    RefreshFilters();
    engine::ExportRequest request;
    if (askFolder) {
        settings::StringSetting& lastExportFolder = settings::Settings().lastExportFolder;
        lastExportFolder.Load();
        const PickedFolder picked = folderPicker_ ? folderPicker_(Window(), lastExportFolder.Value()) : PickedFolder{};
        // After the message the method goes on as for a cancel, without a target folder in the
        // request.
        if (picked.outcome == PickedFolder::Outcome::kNoFileSystemPath) {
            MessageBoxW(Window(), AsWide(Text(i18n::kTextNoFolderPath)), nullptr, MB_OK | MB_ICONSTOP);
        }
        // Cancelled, the export goes to the usual target all the same.
        if (picked.outcome == PickedFolder::Outcome::kChosen && !picked.folder.empty()) {
            request.targetFolder = picked.folder;
            lastExportFolder.Set(picked.folder);
        }
    }
    request.selectedOnly = true;
    // Starting from -1 includes row 0. Each search begins after the row given, so the rows are
    // collected in ascending order until -1 comes back.
    int row = -1;
    while ((row = static_cast<int>(SendMessageW(imageList_, LVM_GETNEXTITEM, row, LVNI_SELECTED))) != -1) {
        request.selectedRows.push_back(row);
    }
    StartExport(std::move(request));
}

void MainDialog::ShowAfterExportMenu() {
    RECT button{};
    if (!GetWindowRect(Item(IDC_EXPORT_ALL_PLUS), &button)) return;
    platform::MenuHandle popup(CreatePopupMenu());
    const HMENU menu = popup.get();
    if (!menu) return;
    FillExportAllPlusMenu(menu);
    const int chosen = TrackPopupMenu(menu, TPM_RETURNCMD | TPM_LEFTALIGN | TPM_TOPALIGN, button.left, button.bottom, 0,
                                      Window(), nullptr);
    // The menu is destroyed before the command runs. The choice goes straight to OnCommand, since
    // TPM_RETURNCMD sends no WM_COMMAND.
    popup.reset();
    if (chosen != 0) OnCommand(chosen);
}

void MainDialog::FillExportAllPlusMenu(HMENU menu) {
    AppendMenuW(menu, MF_STRING, IDM_END_AFTER_EXPORT, AsWide(i18n::GetText(i18n::kTextEndProgram)));
    AppendMenuW(menu, MF_STRING, IDM_SHUTDOWN_AFTER_EXPORT, AsWide(i18n::GetText(i18n::kTextShutdown)));
    AppendMenuW(menu, MF_STRING, IDM_STANDBY_AFTER_EXPORT, AsWide(i18n::GetText(i18n::kTextStandby)));
    const std::u16string endAndStandby = Text(i18n::kTextEndProgram) + u" + " + Text(i18n::kTextStandby);
    AppendMenuW(menu, MF_STRING, IDM_END_STANDBY_AFTER_EXPORT, AsWide(endAndStandby));
    AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
    AppendMenuW(menu, MF_STRING, IDM_EXPORT_ONCE, AsWide(i18n::GetText(i18n::kTextExportOnce)));
}

void MainDialog::CloseSequence() {
    // Taken before the window is hidden, while it still has the state the user left.
    SavePlacement();
    // Without a running export the window goes at once; the process ends with the timer.
    if (flags_.ExportIdle.load()) ShowWindow(Window(), SW_HIDE);
    engine_.Usage().Stop();
    // A request only; the method does not wait here. The timer ends the message loop after 200 ms,
    // and the destructor does the waiting.
    engine_.StopExport();
    SetTimer(Window(), TIMER_CLOSE, 200, nullptr);
}

void MainDialog::SavePlacement() {
    const HWND window = Window();
    // Called on closing, from the close timer and on WM_DESTROY; the last call that still finds a
    // window decides what is stored.
    if (!window) return;
    settings::PlacementSnapshot snapshot;
    RECT rect{};
    // The rectangle as it is now. For a maximised or minimised window the normal position read
    // below differs from it and gives the size to return to.
    if (GetWindowRect(window, &rect)) snapshot.windowRect = ToRect(rect);
    WINDOWPLACEMENT placement{};
    // GetWindowPlacement fails unless the length is set.
    placement.length = sizeof(placement);
    if (GetWindowPlacement(window, &placement)) {
        snapshot.placementRead = true;
        snapshot.normalRect = ToRect(placement.rcNormalPosition);
        snapshot.showCommand = static_cast<int>(placement.showCmd);
    }
    settings::WriteProgramString(settings::kWindowPlacementKey, settings::SavePlacementText(snapshot));
}

void MainDialog::OnFirstShow() {
    // Set first, so that later hiding and showing leaves the window where the user put it.
    shownOnce_ = true;
    // The documents of the start-up command line were listed while the window was hidden.
    engine_.Usage().Start();
    std::u16string stored;
    settings::ReadProgramString(settings::kWindowPlacementKey, &stored);
    RECT rect{};
    if (!GetWindowRect(Window(), &rect)) return;
    const std::optional<settings::RestoredPlacement> restored = settings::RestorePlacementFrom(stored, ToRect(rect));
    // Without a usable stored placement the window stays where it was created.
    if (!restored) return;
    int x = restored->x;
    int y = restored->y;
    // The area of all monitors together; its origin is negative when a monitor lies left of or
    // above the main one.
    const settings::ScreenArea screen{GetSystemMetrics(SM_XVIRTUALSCREEN), GetSystemMetrics(SM_YVIRTUALSCREEN),
                                      GetSystemMetrics(SM_CXVIRTUALSCREEN), GetSystemMetrics(SM_CYVIRTUALSCREEN)};
    const settings::Rect normal{x, y, x + restored->width, y + restored->height};
    // A point comes back when the window has to move; otherwise the stored corner stands.
    if (const std::optional<settings::Point> moved = settings::KeepOnScreen(normal, screen)) {
        x = moved->x;
        y = moved->y;
    }
    SetWindowPos(Window(), nullptr, x, y, restored->width, restored->height, SWP_NOZORDER | SWP_NOACTIVATE);
    // Maximising from inside the show message would re-enter it.
    if (restored->maximize) PostMessageW(Window(), WM_SYSCOMMAND, SC_MAXIMIZE, 0);
}

void MainDialog::PaintBackground(HDC dc) {
    RECT client{};
    GetClientRect(Window(), &client);
    // ApplyTheme makes this brush for the dark look and clears it for the light one, where the
    // system colour is used.
    if (faceBrush_) {
        FillRect(dc, &client, faceBrush_.get());
    } else {
        FillRect(dc, &client, GetSysColorBrush(COLOR_BTNFACE));
    }
    // listTop_, the lower edge of the band, is known after the first Layout.
    if (!softPaint_ || !layoutCaptured_) return;
    // The band of the action and view buttons, from the tab area down to the image list.
    RECT tabs{};
    GetWindowRect(tabs_, &tabs);
    // Two points, so both corners of the rectangle are converted from screen to client
    // coordinates.
    MapWindowPoints(nullptr, Window(), reinterpret_cast<POINT*>(&tabs), 2);
    const RECT band{client.left, tabs.bottom, client.right, listTop_};
    if (band.bottom > band.top) PaintVerticalGradient(dc, band, palette_.gradientTop, palette_.gradientBottom);
}

INT_PTR MainDialog::ControlColours(HDC dc) {
    // 0 leaves the control its default colours. Otherwise the dialog keeps the brush; the control
    // merely paints with it.
    if (!palette_.dark || !faceBrush_) return 0;
    SetTextColor(dc, palette_.text);
    SetBkColor(dc, palette_.face);
    return reinterpret_cast<INT_PTR>(faceBrush_.get());
}

void MainDialog::ApplyTheme(bool dark) {
    palette_ = dark ? DarkPalette() : LightPalette();
    // Set before the redraw at the end, since PaintBackground and ControlColours choose by this
    // brush.
    faceBrush_.reset(dark ? CreateSolidBrush(palette_.face) : nullptr);
    for (const HWND list : {imageList_, messageList_}) {
        if (!list) continue;
        SendMessageW(list, LVM_SETBKCOLOR, 0, palette_.window);
        SendMessageW(list, LVM_SETTEXTBKCOLOR, 0, palette_.window);
        SendMessageW(list, LVM_SETTEXTCOLOR, 0, palette_.windowText);
    }
    // The system's own dark look of scroll bars, headers and buttons, where it has one; group
    // boxes without a visual style, so that they take the text colour given to them.
    EnumChildWindows(
        Window(),
        [](HWND child, LPARAM parameter) -> BOOL {
            // The callback has no captures, so the choice arrives as its parameter. The
            // enumeration also reaches children of children, so the controls inside the filter
            // panel are themed too.
            const bool darkChild = parameter != 0;
            const LONG_PTR style = GetWindowLongPtrW(child, GWL_STYLE);
            wchar_t className[32] = {};
            GetClassNameW(child, className, 32);
            const bool groupBox = lstrcmpiW(className, L"Button") == 0 && (style & BS_TYPEMASK) == BS_GROUPBOX;
            if (groupBox) {
                // Empty names switch the visual style off; null names bring the default one back
                // when the light look returns.
                SetWindowTheme(child, darkChild ? L"" : nullptr, darkChild ? L"" : nullptr);
            } else {
                SetWindowTheme(child, darkChild ? L"DarkMode_Explorer" : nullptr, nullptr);
            }
            return TRUE;
        },
        dark ? 1 : 0);
    UseDarkTitleBar(Window(), dark);
    RedrawWindow(Window(), nullptr, nullptr, RDW_ERASE | RDW_INVALIDATE | RDW_FRAME | RDW_ALLCHILDREN);
}

void MainDialog::ShowMessageList(bool shown) {
    // Kept apart from the window's visibility because Layout reads it to divide the height between
    // the two lists.
    messageListShown_ = shown;
    ShowWindow(messageList_, shown ? SW_SHOW : SW_HIDE);
    Layout();
}

void MainDialog::OpenWithShell(std::u16string_view path) {
    if (folderOpener_) {
        folderOpener_(path);
        return;
    }
    const std::wstring target = platform::ToWide(path);
    ShellExecuteW(Window(), L"open", target.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

void MainDialog::ShowInfoBox(std::u16string_view text, std::u16string_view caption) {
    const std::wstring body = platform::ToWide(text);
    const std::wstring title = platform::ToWide(caption);
    MessageBoxW(Window(), body.c_str(), title.c_str(), MB_OK);
}

void MainDialog::RestartProgram(int exitCode) {
    wchar_t program[MAX_PATH] = {};
    const DWORD length = GetModuleFileNameW(nullptr, program, MAX_PATH);
    // Started without arguments, so the new process has no command line to hand over to this one.
    // A length of MAX_PATH means a cut path, which is not started; the quit message is posted
    // either way.
    if (length > 0 && length < MAX_PATH) ShellExecuteW(nullptr, L"open", program, nullptr, nullptr, SW_SHOWNORMAL);
    PostQuitMessage(exitCode);
}

void MainDialog::RepaintChrome() {
    softPaint_ = SoftPaintSetting();
    DrawMenuBar(Window());
    RedrawWindow(Window(), nullptr, nullptr, RDW_ERASE | RDW_INVALIDATE | RDW_FRAME | RDW_ALLCHILDREN);
}

void MainDialog::LayoutLinkBar(const RECT& client, int statusTop, int statusHeight) {
    // From the right: the size grip, "Donate", the web address; each as wide as its text.
    const platform::WindowDc windowDc(Window());
    const HDC dc = windowDc.get();
    const auto font = reinterpret_cast<HFONT>(SendMessageW(Window(), WM_GETFONT, 0, 0));
    // The text has to be measured in the font the buttons use; a fresh device context has another
    // one selected.
    const platform::SelectedObject selectedFont(dc, font);
    int right = static_cast<int>(client.right) - GetSystemMetrics(SM_CXVSCROLL) - 2;
    const int height = std::max(statusHeight - 4, 0);
    for (const int id : {IDC_DONATE, IDC_HOME_LINK}) {
        const HWND link = Item(id);
        if (!link) continue;
        wchar_t text[160] = {};
        const int length = GetWindowTextW(link, text, 160);
        SIZE size{};
        if (dc) GetTextExtentPoint32W(dc, text, length, &size);
        const int width = size.cx + 16;
        // With a client width of 800, a scroll bar width of 17 and a "Donate" text of 50 pixels,
        // the start is 781, the button 66 wide at 715, and the web address ends at 713.
        right -= width;
        SetWindowPos(link, HWND_TOP, right, statusTop + 2, width, height, SWP_NOACTIVATE);
        right -= 2;
    }
    // The status text ends where the link bar begins.
    const int parts[] = {std::max(right, 0), -1};
    // The second part, with the edge -1, runs to the right border and lies under the link buttons.
    SendMessageW(statusBar_, SB_SETPARTS, 2, reinterpret_cast<LPARAM>(parts));
}

void MainDialog::Layout() {
    const HWND window = Window();
    // WM_SIZE can arrive while the controls are still being created.
    if (!window || !statusBar_ || !imageList_) return;
    // The first call measures the controls as the template placed them, before anything is moved.
    // Later calls work from these values, so repeated resizing adds up no rounding errors.
    if (!layoutCaptured_) {
        RECT windowRect{};
        GetWindowRect(window, &windowRect);
        // The template's size becomes the smallest size the user can drag the window to.
        minimumTrackSize_ = {windowRect.right - windowRect.left, windowRect.bottom - windowRect.top};
        RECT listRect{};
        GetWindowRect(imageList_, &listRect);
        MapWindowPoints(nullptr, window, reinterpret_cast<POINT*>(&listRect), 2);
        listTop_ = listRect.top;
        margin_ = listRect.left;
        RECT messageRect{};
        GetWindowRect(messageList_, &messageRect);
        messageListHeight_ = messageRect.bottom - messageRect.top;
        RECT first{};
        RECT second{};
        if (GetWindowRect(Item(kViewButtons[0]), &first) && GetWindowRect(Item(kViewButtons[1]), &second)) {
            viewButtonGap_ = std::max(static_cast<int>(second.left - first.right), 0);
        }
        layoutCaptured_ = true;
    }
    RECT client{};
    GetClientRect(window, &client);
    // The status bar places itself on this message, so its rectangle is read after it.
    SendMessageW(statusBar_, WM_SIZE, 0, 0);
    RECT statusRect{};
    GetWindowRect(statusBar_, &statusRect);
    const int statusHeight = statusRect.bottom - statusRect.top;
    const int statusTop = client.bottom - statusHeight;
    LayoutLinkBar(client, statusTop, statusHeight);
    const int gap = std::max(margin_ / 2, 2);
    const int width = std::max(static_cast<int>(client.right) - 2 * margin_, 0);
    int listBottom = statusTop - gap;
    if (messageListShown_) {
        // With statusTop 600, margin 10, message height 100 and listTop 200, the gap is 5, the
        // message list starts at 495 and the image list gets 200 to 490. In a low window the
        // message list stops at listTop_ and the image list shrinks to nothing.
        const int messageTop = std::max(statusTop - gap - messageListHeight_, listTop_);
        MoveWindow(messageList_, margin_, messageTop, width, std::max(statusTop - gap - messageTop, 0), TRUE);
        listBottom = messageTop - gap;
    }
    MoveWindow(imageList_, margin_, listTop_, width, std::max(listBottom - listTop_, 0), TRUE);

    // The view buttons keep their row and spacing, right-aligned with the list.
    RECT viewRect{};
    int right = static_cast<int>(client.right) - margin_;
    for (auto id = std::rbegin(kViewButtons); id != std::rend(kViewButtons); ++id) {
        const HWND button = Item(*id);
        // A missing button is passed over without leaving a hole in the row.
        if (!button || !GetWindowRect(button, &viewRect)) continue;
        MapWindowPoints(nullptr, window, reinterpret_cast<POINT*>(&viewRect), 2);
        const int buttonWidth = viewRect.right - viewRect.left;
        SetWindowPos(button, nullptr, right - buttonWidth, viewRect.top, 0, 0,
                     SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        right -= buttonWidth + viewButtonGap_;
    }

    // The language and exit buttons keep their place at the top right, exit rightmost.
    int topRight = static_cast<int>(client.right) - margin_;
    // Placed from the right edge inwards, so the exit button comes first.
    for (const int id : {IDM_CLOSE, IDC_LANGUAGE}) {
        const HWND button = Item(id);
        RECT rect{};
        if (!button || !GetWindowRect(button, &rect)) continue;
        MapWindowPoints(nullptr, window, reinterpret_cast<POINT*>(&rect), 2);
        const int buttonWidth = rect.right - rect.left;
        topRight -= buttonWidth;
        // In a very narrow window the buttons stop at the left edge instead of leaving the window.
        SetWindowPos(button, HWND_TOP, std::max(topRight, 0), rect.top, 0, 0, SWP_NOSIZE | SWP_NOACTIVATE);
        topRight -= viewButtonGap_;
    }
}

}  // namespace app
