#include "shell/win32/shell_commands.h"

#include "i18n/language_pack.h"
#include "i18n/text_ids.h"
#include "platform/system_info.h"
#include "platform/win32/wide.h"
#include "settings/settings_catalogue.h"
#include "settings/settings_store.h"
#include "shell/explorer_entry.h"
#include "shell/folder_access.h"
#include "shell/mail.h"
#include "shell/pack.h"
#include "shell/self_delete.h"
#include "shell/web_links.h"
#include "shell/win32/explorer_integration.h"
#include "shell/win32/folder_access_win32.h"
#include "shell/win32/system_machine.h"

namespace shell {
namespace {

constexpr std::u16string_view kWriteErrorCaption = u"Write Error";

std::u16string SystemFolder() {
    wchar_t folder[MAX_PATH] = {};
    const UINT length = GetSystemDirectoryW(folder, MAX_PATH);
    return length > 0 && length < MAX_PATH ? platform::FromWide(folder) : std::u16string();
}

int SystemMessageBox(HWND owner, std::u16string_view text, std::u16string_view caption, UINT flags) {
    return MessageBoxW(owner, platform::ToWide(text).c_str(), platform::ToWide(caption).c_str(), flags);
}

}  // namespace

ShellCommands::ShellCommands()
    : machine_(&SystemMachine()),
      desktop_(&platform::SystemDesktop()),
      asker_(SystemMessageBox),
      quit_([] { PostQuitMessage(0); }),
      programPath_(platform::ModuleFileName()),
      tempFolder_(platform::TempFolder()),
      giveUpSeconds_(kSelfDeleteGiveUpSeconds) {}

bool ShellCommands::SendToMarked() const {
    return SendToExists(kProgramName, sendToFolder_.empty() ? SendToFolder() : sendToFolder_);
}

bool ShellCommands::ContextMenuMarked() const { return ContextMenuEntry(kContextMenuQuery, programPath_) == 1; }

bool ShellCommands::FolderAccessMarked() const { return IsFolderAccessAllowed(programPath_) == 1; }

void ShellCommands::ToggleSendTo() {
    const std::u16string folder = sendToFolder_.empty() ? SendToFolder() : sendToFolder_;
    if (SendToExists(kProgramName, folder)) {
        RemoveSendTo(kProgramName, folder);
    } else {
        CreateSendTo(kProgramName, programPath_, folder);
    }
}

void ShellCommands::EditSendTo() {
    OpenSendToFolder(*machine_, sendToFolder_.empty() ? SendToFolder() : sendToFolder_);
}

void ShellCommands::ToggleContextMenu() {
    if (ContextMenuEntry(kContextMenuQuery, programPath_) == 1) {
        ContextMenuEntry(kContextMenuRemove, programPath_);
    } else {
        ContextMenuEntry(kContextMenuRegister, programPath_);
    }
}

void ShellCommands::RefreshContextMenuOnce() {
    if (settings::ReadProgramInt(settings::kContextMenuRefreshKey, settings::kContextMenuRefreshDefault) ==
        settings::kContextMenuRefreshDone) {
        return;
    }
    if (ContextMenuEntry(kContextMenuQuery, programPath_) == 1) ContextMenuEntry(kContextMenuRegister, programPath_);
    settings::WriteProgramInt(settings::kContextMenuRefreshKey, settings::kContextMenuRefreshDone);
}

void ShellCommands::AllowFolderAccess() { shell::AllowFolderAccess(*machine_, programPath_, SystemFolder()); }

void ShellCommands::Uninstall(HWND owner) {
    const int answer = asker_(owner, i18n::GetText(i18n::kTextAreYouSure), i18n::GetText(i18n::kTextUninstall),
                              MB_YESNOCANCEL | MB_ICONQUESTION | MB_TOPMOST);
    if (answer != IDYES) return;
    const std::u16string folder = sendToFolder_.empty() ? SendToFolder() : sendToFolder_;
    RemoveSendTo(kProgramName, folder);
    ContextMenuEntry(kContextMenuRemove, programPath_);
    const std::u16string& settingsPath = settingsPath_.empty() ? settings::IniPath() : settingsPath_;
    if (WriteSelfDeleteBatch(*machine_, programPath_, settingsPath, tempFolder_, giveUpSeconds_) ==
        SelfDeleteResult::kRefused) {
        // Nothing is deleted: the user sees which file stays.
        desktop_->ShowMessageBox(programPath_, kWriteErrorCaption);
    }
    desktop_->OpenAddress(WebAddress(WebLink::kUninstall));
    quit_();
}

void ShellCommands::Recommend(HWND owner) { machine_->SendMail(owner, ProgramMail(u"")); }

void ShellCommands::SendProgram(HWND owner) {
    std::u16string zipPath = tempFolder_;
    if (!zipPath.empty() && zipPath.back() != u'\\') zipPath += u'\\';
    zipPath += kProgramName;
    zipPath += u".zip";
    if (!PackProgramForMail(zipPath, programPath_)) {
        desktop_->ShowMessageBox(zipPath, kWriteErrorCaption);
        return;
    }
    machine_->SendMail(owner, ProgramMail(zipPath));
}

}  // namespace shell
