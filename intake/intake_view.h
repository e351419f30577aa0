#pragma once

#include <string_view>

namespace intake {

// What document intake needs from the main dialog. Called from the interface thread (command line,
// drops) and from the scan worker; an implementation reaches its controls by posting to the
// interface thread and never waits for it, since that thread may be waiting for the scan worker.
class IntakeView {
public:
    virtual ~IntakeView() = default;
    // A row "<date> <time>: Info: <text>" at the top of the message list.
    virtual void AddInfo(std::u16string_view text) = 0;
    // The text of the dialog's status bar.
    virtual void SetStatusBarText(std::u16string_view text) = 0;
    // (Re)starts the timer that shows the shared status text (the dialog's TIMER_STATUS_TEXT) with this period.
    virtual void StartStatusTimer(int milliseconds) = 0;
    virtual void StopStatusTimer() = 0;
    // Busy while a worker runs: Stop enabled, the action buttons and the tab control disabled.
    virtual void SetBusy(bool busy) = 0;
};

}  // namespace intake
