#pragma once

#include <string>
#include <string_view>

#include "shell/machine.h"

// The program on the allow list of the system's protected folders (Defender's "Controlled Folder
// Access"): the elevated PowerShell start that puts it there. Reading the list is Windows code
// (shell/win32/folder_access_win32.h).
namespace shell {

// The text as a PowerShell single-quoted literal: enclosed in "'", with every single quotation
// mark doubled (PowerShell takes the typographic ones, U+2018 to U+201B, as quotes too). Inside
// such a literal PowerShell expands nothing: "$", "`" and "%" stay as they are.
std::u16string PowerShellLiteral(std::u16string_view text);

// The command PowerShell runs: Add-MpPreference with the program's path as a literal.
std::u16string AllowFolderAccessCommand(std::u16string_view programPath);

// The elevated start: "runas" of "powershell.exe" with the command as one quoted argument (so
// PowerShell sees it exactly, blanks included), minimised, in the system folder.
ShellStart AllowFolderAccessStart(std::u16string_view programPath, std::u16string_view systemFolder);

// Asks for the elevated start; the outcome is neither awaited nor reported.
void AllowFolderAccess(Machine& machine, std::u16string_view programPath, std::u16string_view systemFolder);

}  // namespace shell
