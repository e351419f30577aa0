#pragma once

#include <windows.h>

#include "platform/win32/handles.h"
#include "shell/machine.h"

// The machine of the running system: ShellExecuteEx, SetSuspendState of powrprof.dll,
// ExitWindowsEx and Simple MAPI.
namespace shell {

using ProcessHandle = platform::KernelHandle;

Machine& SystemMachine();

// SystemMachine's start through the shell. False when the shell refused it.
bool StartThroughShell(const ShellStart& start);

// SystemMachine's batch start: the system's cmd.exe runs "/d /s /c" with the quoted file name,
// without a window, in the folder, with this process's environment and the start's variables.
// With process not null it receives the batch process's handle. False when it could not start.
bool StartBatchProcess(const BatchStart& start, ProcessHandle* process);

// SystemMachine's mail: loads the library ("MAPI32.DLL" for the system's, which stays loaded) and
// calls MAPISendMailW where it is exported, else MAPISendMail with the texts in the ANSI code page.
// True for the results success, user abort and logon failure; false when the owner is no window,
// the library or both functions are missing, or for any other result.
bool SendMailThroughMapi(const wchar_t* library, HWND owner, const MailMessage& message);

// The major version of the running system.
int SystemMajorVersion();

}  // namespace shell
