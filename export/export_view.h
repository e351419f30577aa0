#pragma once

#include <string_view>

namespace exporter {

// Icons of the message list's rows.
inline constexpr int kInfoIcon = 0;
inline constexpr int kWarningIcon = 2;

// The command that closes the program (Esc, close box, "Exit").
inline constexpr int kCloseCommand = 2;

// The progress bar runs from 0 to this.
inline constexpr int kProgressRange = 10000;

// What the export worker needs of the main dialog. The export worker calls it from its own thread
// and holds no lock of its own or of the item tables during any call, so an implementation may send
// a window message to the interface thread and wait for the answer.
class ExportView {
public:
    virtual ~ExportView() = default;

    // The dialog's busy state: Stop enabled, tab "Progress" shown, action buttons disabled.
    virtual void SetBusy(bool busy) = 0;
    // Inserts the text unchanged at the top of the message list with icon kInfoIcon or kWarningIcon.
    virtual void AddMessageRow(std::u16string_view text, int icon) = 0;
    // Inserts "<date> <time>: Warning: " + text at the top of the message list; the dialog adds the
    // date and time prefix.
    virtual void AddWarning(std::u16string_view text) = 0;
    virtual void SetWindowTitle(std::u16string_view title) = 0;
    // The worker's status text on the tab "Progress" (the dialog's IDC_WORKER_STATUS).
    virtual void SetWorkerStatusText(std::u16string_view text) = 0;
    virtual void SetStatusBarText(std::u16string_view text) = 0;
    // Position of the progress bar, 0 to kProgressRange.
    virtual void SetProgressPosition(int position) = 0;
    // The dialog's current tab index and the switch to a tab (SelectTab of the dialog).
    virtual int CurrentTab() = 0;
    virtual void SelectTab(int index) = 0;
    // Opens the folder in the file manager (on Windows the shell verb "open", shown maximised).
    // Failures are not reported.
    virtual void OpenFolder(std::u16string_view folder) = 0;
    // Sends a command to the main dialog as a menu or button would (kCloseCommand closes it).
    virtual void SendCommand(int command) = 0;
    // The after-export step: countdown, then shut down or standby (action 1, 2 or 3).
    virtual void RunAfterExportAction(int action) = 0;
};

// An export view that shows nothing and never switches a tab: the base of the views of the tools,
// the benchmarks and the tests, which override what they want to see.
class SilentExportView : public ExportView {
public:
    void SetBusy(bool) override {}
    void AddMessageRow(std::u16string_view, int) override {}
    void AddWarning(std::u16string_view) override {}
    void SetWindowTitle(std::u16string_view) override {}
    void SetWorkerStatusText(std::u16string_view) override {}
    void SetStatusBarText(std::u16string_view) override {}
    void SetProgressPosition(int) override {}
    int CurrentTab() override { return 0; }
    void SelectTab(int) override {}
    void OpenFolder(std::u16string_view) override {}
    void SendCommand(int) override {}
    void RunAfterExportAction(int) override {}
};

}  // namespace exporter
