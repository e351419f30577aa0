#pragma once

#include <windows.h>
// After windows.h, which it needs.
#include <ole2.h>

#include <string>
#include <string_view>

#include "shell/explorer_entry.h"
#include "shell/machine.h"

// The program's two Explorer entries for the current user: the Send-To shortcut "Kelvasto.lnk"
// and the context-menu verb for every file and folder. Nothing is cached: every call looks at the
// file system or the registry anew. Interface thread (OLE initialised by ShellSession).
namespace shell {

// The process-wide object that initialises OLE for the interface thread; the program makes one
// at its start.
class ShellSession {
public:
    ShellSession() : result_(OleInitialize(nullptr)) {}
    ~ShellSession() {
        if (SUCCEEDED(result_)) OleUninitialize();
    }
    ShellSession(const ShellSession&) = delete;
    ShellSession& operator=(const ShellSession&) = delete;
    bool Started() const { return SUCCEEDED(result_); }

private:
    HRESULT result_;
};

// The user's Send-To folder (not created); empty when the system names none.
std::u16string SendToFolder();

// True when the folder holds name + ".lnk" as a file (a folder of that name does not count).
bool SendToExists(std::u16string_view name, std::u16string_view folder);
// Creates the shortcut name + ".lnk" in the folder: target the program path, description the
// name. The result of the last step that ran (S_OK on success).
HRESULT CreateSendTo(std::u16string_view name, std::u16string_view programPath, std::u16string_view folder);
// Deletes the shortcut file.
bool RemoveSendTo(std::u16string_view name, std::u16string_view folder);
// Opens the Send-To folder with the shell verb "open".
void OpenSendToFolder(Machine& machine, std::u16string_view folder);

// The context-menu entry below HKEY_CURRENT_USER\Software\Classes: mode 0 removes it for both
// classes (every subkey of the verb key first, also those others added; answers 1), mode 1
// registers it for the program path (answers 0), mode 2 answers 1 when the command of class "*"
// is exactly the one for this program path, else 0.
int ContextMenuEntry(int mode, std::u16string_view programPath);

}  // namespace shell
