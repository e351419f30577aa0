#pragma once

#include <windows.h>
// After windows.h, which they need.
#include <commctrl.h>
#include <shellapi.h>

#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>

#include "app/chrome.h"
#include "app/dialog_base.h"
#include "app/filter_panel.h"
#include "app/language_menu.h"
#include "app/program_menu.h"
#include "catalogue/item_tables.h"
#include "catalogue/list_view.h"
#include "engine/engine.h"
#include "export/export_view.h"
#include "export/run_flags.h"
#include "imaging/win32/list_view_thumbnails.h"
#include "intake/document_collection.h"
#include "intake/intake_view.h"
#include "platform/win32/handles.h"
#include "shell/machine.h"
#include "transfer/win32/image_list_transfer.h"

namespace app {

// The main dialog (template IDD_MAIN_DIALOG): the image list, the message list, the four tabs, the action
// buttons and the status bar, and the hub that turns the user's actions into calls of intake,
// catalogue and export.
//
// Threads: the window belongs to the interface thread. The workers (export, scan) call the view
// interfaces from their own threads; those calls never wait for the interface thread: they queue
// the work and post the dialog a wake-up message (a window operation called on the interface
// thread itself runs at once). The current tab a worker asks for is answered from a value the
// interface thread keeps up to date; the engine owns the workers and the catalogue.
class MainDialog final : public DialogBase,
                         public catalogue::ListView,
                         public intake::IntakeView,
                         public exporter::ExportView,
                         public ProgramMenuHost {
public:
    using FolderOpener = std::function<void(std::u16string_view folder)>;
    // What the Import command's folder picker answered.
    struct PickedFolder {
        enum class Outcome { kCancelled, kChosen, kNoFileSystemPath };
        Outcome outcome = Outcome::kCancelled;
        std::u16string folder;
    };
    // Shows a folder picker owned by the window, starting at the given folder.
    using FolderPicker = std::function<PickedFolder(HWND owner, std::u16string_view start)>;

    // The flags must outlive the dialog. The command line is taken at initialisation.
    MainDialog(exporter::RunFlags& flags, std::u16string startCommandLine);
    // Stops and joins the workers before the tables they use go.
    ~MainDialog() override;

    // Creates the dialog from template IDD_MAIN_DIALOG without owner and shows it.
    bool Create(HINSTANCE instance);

    // The hand-off of a later instance: takes the documents of the command line and refills the list.
    void TakeCommandLine(std::u16string_view commandLine);
    // Replaces the shell's "open" of the export's target folder (tests record it instead).
    void SetFolderOpener(FolderOpener opener);
    // Replaces the shell's folder picker of the Import command (tests answer it instead).
    void SetFolderPicker(FolderPicker picker);
    // Waits until the Import scan worker, if one was started, has ended. Interface thread.
    void WaitForFolderScan() { collection_.WaitForFolderScan(); }
    ProgramMenu& Menu() { return programMenu_; }
    // Replaces the system's machine of the after-export actions and the program menu (tests record
    // the requests instead).
    void SetMachine(shell::Machine& machine);

    // ProgramMenuHost
    HWND MenuOwner() override { return Window(); }
    void ShowMessageList(bool shown) override;
    // "soft_paint" read again, and the menu bar, the bars and the whole dialog repainted.
    void RepaintChrome() override;
    void OpenWithShell(std::u16string_view path) override;
    void ShowInfoBox(std::u16string_view text, std::u16string_view caption) override;
    void RestartProgram(int exitCode) override;
    bool SoftPaint() const { return softPaint_; }
    // Puts the dark theme (or the system's colours) on the window, its lists and bars.
    void ApplyTheme(bool dark);
    bool DarkTheme() const { return palette_.dark; }
    // The thumbnail side of the image list; null before the dialog is initialised.
    imaging::ListViewThumbnails* Thumbnails() { return thumbnails_.get(); }
    // Waits until the export worker, if one was started, has ended. Interface thread; the worker
    // never waits for that thread, so this cannot deadlock.
    void WaitForExportWorker();
    bool ExportRunning() const { return engine_.ExportRunning(); }
    bool Busy() const { return busy_.load(); }
    catalogue::ItemTables& Tables() { return tables_; }
    imaging::ThumbnailList& ThumbnailWorker() { return thumbnailList_; }
    // The image list's menu, clipboard copies and drag; null before the dialog is initialised.
    transfer::ImageListTransfer* Transfer() { return transfer_.get(); }

    // The dialog's own operations, called by the menus, the buttons and the workers.
    void SelectTab(int index) override;
    void SetBusy(bool busy) override;
    void AddInfo(std::u16string_view text) override;
    void AddWarning(std::u16string_view text) override;
    void ResetList();
    void UpdateTexts();
    // The items of the "Export all +" menu.
    static void FillExportAllPlusMenu(HMENU menu);
    // Puts the stored "m_list_mode" into effect after the given delay (timer TIMER_APPLY_VIEW).
    void ScheduleViewRefresh(int milliseconds);
    // Puts the stored "m_list_mode" into effect now: view and cell size, rows rebuilt so every
    // picture is painted again, and the view buttons.
    void ApplyListMode();
    // The Import command: picker, then the scan worker over the chosen folder.
    void StartFolderScan();
    // The filter panel's fields into the pattern sets; before every drop and the start-up command line.
    void RefreshFilters();
    FilterPanel& Filters() { return filterPanel_; }
    // Replaces the system services of the language menu (tests record them instead).
    void SetLanguageMenuSystem(LanguageMenuSystem& system) { languageMenu_.SetSystem(system); }

    // catalogue::ListView
    void RowsChanged() override;
    void RowTextsChanged() override;
    void SetStatusBarText(std::u16string_view text) override;
    // intake::IntakeView
    void StartStatusTimer(int milliseconds) override;
    void StopStatusTimer() override;
    // exporter::ExportView
    void AddMessageRow(std::u16string_view text, int icon) override;
    void SetWindowTitle(std::u16string_view title) override;
    void SetWorkerStatusText(std::u16string_view text) override;
    void SetProgressPosition(int position) override;
    int CurrentTab() override { return currentTab_.load(); }
    void OpenFolder(std::u16string_view folder) override;
    void SendCommand(int command) override;
    void RunAfterExportAction(int action) override;

protected:
    INT_PTR OnInitDialog() override;
    INT_PTR HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    // Runs the task on the interface thread: at once when called there, else queued and the
    // dialog woken. A task queued after the window has gone is dropped with the queue.
    void RunOnInterfaceThread(std::function<void()> task);
    void RunQueuedTasks();

    void CreateControls();
    void TakeDeveloperDocuments();
    void OnCommand(int command);
    void OnTimer(UINT_PTR timer);
    void OnDropFiles(HDROP drop);
    void OnFirstShow();
    void StartExport(engine::ExportRequest request);
    // The selected rows exported, to a folder the user picks first when askFolder.
    void ExportSelection(bool askFolder);
    void ShowAfterExportMenu();
    void CloseSequence();
    void SavePlacement();
    void Layout();
    void LayoutLinkBar(const RECT& client, int statusTop, int statusHeight);
    void PaintBackground(HDC dc);
    // WM_CTLCOLOR*: the dark theme's colours for the dialog and its static controls and buttons;
    // 0 (the system's) otherwise.
    INT_PTR ControlColours(HDC dc);
    void InsertMessageRow(const std::u16string& text, int icon);
    std::u16string WithDateTime(std::u16string_view kind, std::u16string_view text) const;
    void UpdateButtonStates();
    // TIMER_STATUS_TEXT: the shared status text into IDC_WORKER_STATUS when it changed.
    void ShowStatusText();
    void OnGetDispInfo(NMLVDISPINFOW* info);
    void OnViewCommand(int command);
    void UpdateViewButtons(std::optional<int> currentCommand);
    // Stops the thumbnail worker, handling the messages it sends meanwhile. Interface thread.
    void StopThumbnailWorker();

    exporter::RunFlags& flags_;
    std::u16string startCommandLine_;

    engine::Engine engine_;
    catalogue::ItemTables& tables_ = engine_.Tables();
    intake::DocumentCollection& collection_ = engine_.Collection();

    DWORD interfaceThread_ = 0;
    // The window the workers post to; null before creation and after destruction.
    std::atomic<HWND> postTarget_{nullptr};
    // Guards tasks_ (workers push, the interface thread drains).
    std::mutex taskLock_;
    std::deque<std::function<void()>> tasks_;

    HWND imageList_ = nullptr;
    HWND messageList_ = nullptr;
    HWND statusBar_ = nullptr;
    HWND tabs_ = nullptr;
    platform::GdiObject<HFONT> moreFont_;
    platform::IconHandle detailsIcon_;
    // "soft_paint": the tool-bar band and the status bar painted with a gradient.
    bool softPaint_ = true;
    Palette palette_ = LightPalette();
    // The face colour of palette_ for the controls' backgrounds in the dark theme.
    platform::GdiObject<HBRUSH> faceBrush_;

    std::atomic<int> currentTab_{0};
    std::atomic<bool> busy_{false};
    int rememberedRowCount_ = -1;
    bool shownOnce_ = false;
    bool layoutCaptured_ = false;
    POINT minimumTrackSize_{};
    // Template positions: the tab area keeps its size, the lists keep their margins.
    int listTop_ = 0;
    int margin_ = 0;
    int messageListHeight_ = 0;
    int viewButtonGap_ = 0;
    bool messageListShown_ = false;
    std::u16string shownStatusText_;

    shell::Machine* machine_;
    FolderOpener folderOpener_;
    FolderPicker folderPicker_;
    // The image list as the thumbnail list paints it; made at initialisation.
    std::unique_ptr<imaging::ListViewThumbnails> thumbnails_;
    // The thumbnail worker over the rows of tables_; it goes (and its worker with it) before both.
    imaging::ThumbnailList thumbnailList_{tables_};
    std::unique_ptr<transfer::ImageListTransfer> transfer_;
    FilterPanel filterPanel_;
    LanguageMenu languageMenu_{SystemLanguageMenuSystem(), [this] { UpdateTexts(); }};
    ProgramMenu programMenu_{*this};
};

}  // namespace app
