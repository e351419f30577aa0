#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <string_view>

#include "platform/desktop.h"
#include "shell/machine.h"

// The program menu's shell commands and their marks: Send-To, the Explorer context menu, the
// protected folders' allow list, uninstall and the two mails. Interface thread.
namespace shell {

class ShellCommands {
public:
    // A message box: owner, text, caption, MessageBox flags; answers the button (IDYES, ...).
    using Asker = std::function<int(HWND owner, std::u16string_view text, std::u16string_view caption, UINT flags)>;

    // With the system's machine, the system's desktop and message boxes, and the running program's
    // path, settings file, temporary folder and Send-To folder.
    ShellCommands();

    // Tests replace the system's parts.
    void SetMachine(Machine& machine) { machine_ = &machine; }
    void SetDesktop(platform::Desktop& desktop) { desktop_ = &desktop; }
    void SetAsker(Asker asker) { asker_ = std::move(asker); }
    void SetQuit(std::function<void()> quit) { quit_ = std::move(quit); }
    void SetProgramPath(std::u16string path) { programPath_ = std::move(path); }
    void SetSettingsPath(std::u16string path) { settingsPath_ = std::move(path); }
    void SetTempFolder(std::u16string folder) { tempFolder_ = std::move(folder); }
    void SetSendToFolder(std::u16string folder) { sendToFolder_ = std::move(folder); }
    void SetSelfDeleteGiveUpSeconds(int seconds) { giveUpSeconds_ = seconds; }

    const std::u16string& ProgramPath() const { return programPath_; }

    // The menu marks.
    bool SendToMarked() const;
    bool ContextMenuMarked() const;
    bool FolderAccessMarked() const;

    // kMenuSendTo: removes the shortcut when it exists, else creates it.
    void ToggleSendTo();
    // kMenuEditSendTo
    void EditSendTo();
    // kMenuExplorerContextMenu: removes the entry when it is registered for this program, else registers it.
    void ToggleContextMenu();
    // The start-up refresh: when "chk_chk_dum" is not 333 and the entry is registered for this
    // program, registers it again; then writes 333.
    void RefreshContextMenuOnce();
    // kMenuDefender
    void AllowFolderAccess();
    // kMenuUninstall: asks; on Yes removes both entries, starts the self-deleting batch (a box when a path
    // cannot be handed to it), opens the uninstall page and quits.
    void Uninstall(HWND owner);
    // kMenuRecommend: the recommendation mail, no attachment.
    void Recommend(HWND owner);
    // kMenuSendProgram: packs the program into temporary folder + "Kelvasto.zip" and mails it; when packing
    // fails a "Write Error" box names the archive and no mail is prepared.
    void SendProgram(HWND owner);

private:
    Machine* machine_;
    platform::Desktop* desktop_;
    Asker asker_;
    std::function<void()> quit_;
    std::u16string programPath_;
    std::u16string settingsPath_;
    std::u16string tempFolder_;
    std::u16string sendToFolder_;
    int giveUpSeconds_;
};

}  // namespace shell
