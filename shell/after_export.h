#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "shell/machine.h"

// What happens once an export has ended and the user asked for an after-export action: a ten
// second countdown the user can cancel, then shutdown or standby, with or without closing the
// program. The countdown window itself is Windows code (shell/win32/countdown_dialog.h).
namespace shell {

// The after-export actions ("AfterExportAction" of the run flags).
inline constexpr int kAfterExportNone = 0;
inline constexpr int kAfterExportShutdown = 1;
inline constexpr int kAfterExportStandby = 2;
inline constexpr int kAfterExportStandbyAndClose = 3;

// Seconds the countdown starts with.
inline constexpr int kCountdownSeconds = 10;

// The five texts of the countdown window.
struct CountdownTexts {
    std::u16string title;
    std::u16string prefix;
    std::u16string suffix;
    std::u16string ok;
    std::u16string cancel;
};

// The texts for an action in the current language: shutdown ("PC shutdown", "PC Shut Down in")
// for every value but 2 and 3, which give the standby texts.
CountdownTexts CountdownTextsFor(int action);

// The countdown line: prefix, " <seconds> ", suffix.
std::u16string CountdownLine(std::u16string_view prefix, int seconds, std::u16string_view suffix);

// The seconds left of one countdown. Tick() counts one second down and answers true on the tick
// that ends it (the one taken when 1 was left); later ticks change nothing.
class Countdown {
public:
    explicit Countdown(int seconds) : seconds_(seconds) {}
    int SecondsLeft() const { return seconds_; }
    bool Tick();

private:
    int seconds_;
};

// "shutdown.exe -s -t 0" through the shell, and on a system whose major version is below 5 the
// system's shutdown request as well.
void ShutdownComputer(Machine& machine, int systemMajorVersion);
// Standby: the suspend request of the system (no hibernation, not forced, wake events enabled).
void StandbyComputer(Machine& machine);

// The action once the countdown has run out or was confirmed: 1 (and every value but 2 and 3)
// shuts down and closes the program, 2 goes to standby, 3 goes to standby and closes the program.
void PerformAfterExportAction(int action, Machine& machine, int systemMajorVersion,
                              const std::function<void()>& closeProgram);

}  // namespace shell
