#include "shell/after_export.h"

#include <string>

#include "i18n/language_pack.h"
#include "i18n/text_ids.h"
#include "platform/utf.h"

namespace shell {
namespace {

// The first system version that has shutdown.exe and no longer needs the direct request.
constexpr int kFirstVersionWithShutdownProgram = 5;

bool IsStandby(int action) { return action == kAfterExportStandby || action == kAfterExportStandbyAndClose; }

}  // namespace

CountdownTexts CountdownTextsFor(int action) {
    const bool standby = IsStandby(action);
    CountdownTexts texts;
    texts.title = i18n::GetText(standby ? i18n::kTextStandby : i18n::kTextShutdown);
    texts.prefix = i18n::GetText(standby ? i18n::kTextStandbyIn : i18n::kTextShutdownIn);
    texts.suffix = i18n::GetText(i18n::kTextCountdownSeconds);
    texts.ok = i18n::GetText(i18n::kTextOk);
    texts.cancel = i18n::GetText(i18n::kTextCancelButton);
    return texts;
}

std::u16string CountdownLine(std::u16string_view prefix, int seconds, std::u16string_view suffix) {
    std::u16string line(prefix);
    line += u' ';
    line += platform::AsciiToUtf16(std::to_string(seconds));
    line += u' ';
    line += suffix;
    return line;
}

bool Countdown::Tick() {
    if (seconds_ <= 0) return false;
    const int before = seconds_--;
    return before == 1;
}

void ShutdownComputer(Machine& machine, int systemMajorVersion) {
    ShellStart start;
    start.verb = u"open";
    start.file = u"shutdown.exe";
    start.parameters = u"-s -t 0";
    start.showCommand = kShowNormal;
    machine.StartWithShell(start);
    if (systemMajorVersion < kFirstVersionWithShutdownProgram) machine.RequestShutdown();
}

void StandbyComputer(Machine& machine) { machine.Suspend(); }

void PerformAfterExportAction(int action, Machine& machine, int systemMajorVersion,
                              const std::function<void()>& closeProgram) {
    switch (action) {
        case kAfterExportStandby:
            StandbyComputer(machine);
            break;
        case kAfterExportStandbyAndClose:
            StandbyComputer(machine);
            if (closeProgram) closeProgram();
            break;
        default:
            ShutdownComputer(machine, systemMajorVersion);
            if (closeProgram) closeProgram();
            break;
    }
}

}  // namespace shell
