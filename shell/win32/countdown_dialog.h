#pragma once

#include <windows.h>

#include <functional>

#include "shell/after_export.h"
#include "shell/machine.h"

// The after-export countdown window (template IDD_COUNTDOWN): the countdown line across the top in a bold
// font one and a half times the dialog font's height, OK and Cancel in bold. It counts down once
// a second; the tenth tick ends it as OK does. Cancel, Esc and the close box end it with 0.
namespace shell {

// The countdown's timer and its period.
inline constexpr UINT_PTR kCountdownTimer = 1;
inline constexpr UINT kCountdownPeriodMilliseconds = 1000;

// Shows the countdown modally over owner (from the module's template) and answers 1 when it ran
// out or OK was pressed, 0 when it was cancelled, -1 when it could not be shown.
INT_PTR ShowCountdownDialog(HWND owner, const CountdownTexts& texts, int seconds,
                            UINT periodMilliseconds = kCountdownPeriodMilliseconds);

// After an export with a pending action: the countdown with the action's texts, and when it ends
// with 1 the action (PerformAfterExportAction); closeProgram asks the main dialog to close.
void RunAfterExportAction(HWND owner, int action, Machine& machine, const std::function<void()>& closeProgram,
                          UINT periodMilliseconds = kCountdownPeriodMilliseconds);

}  // namespace shell
