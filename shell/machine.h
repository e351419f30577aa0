#pragma once

#include <string>
#include <utility>
#include <vector>

// Everything the program does that changes the machine outside its own files and settings:
// starts through the shell (shutdown, the elevated PowerShell, folders), the self-deleting batch,
// the suspend request, the shutdown request of old systems and the hand-over of a mail to the
// mail program. Tests replace the whole interface by a recorder (shell/recording_machine.h), so
// no test shuts down, suspends, elevates or opens a mail program.
namespace shell {

// An opaque window of the system (a window handle on Windows), or null.
using WindowHandle = void*;

// The show commands the program uses.
inline constexpr int kShowHidden = 0;
inline constexpr int kShowNormal = 5;
inline constexpr int kShowMinimised = 6;

// One start through the shell (ShellExecuteEx on Windows).
struct ShellStart {
    std::u16string verb;        // "open", "runas"
    std::u16string file;        // a program, a document, a folder
    std::u16string parameters;  // handed over as written: no environment expansion
    std::u16string directory;   // the working directory; empty for the caller's
    int showCommand = kShowNormal;

    bool operator==(const ShellStart&) const = default;
};

// A batch file run hidden by the command processor ("cmd /d /s /c" with the file's name), in its
// folder as the working directory, so that its path never passes through a parser.
struct BatchStart {
    std::u16string folder;    // the working directory, exactly as given
    std::u16string fileName;  // the batch file in that folder
    // Variables the batch finds in its environment, besides the program's own.
    std::vector<std::pair<std::u16string, std::u16string>> environment;

    bool operator==(const BatchStart&) const = default;
};

// A message for the mail program's compose window. Addresses are left to the user.
struct MailMessage {
    std::u16string subject;
    std::u16string body;
    // Full path of the one attachment, empty for none; the name the mail shows for it.
    std::u16string attachmentPath;
    std::u16string attachmentName;

    bool operator==(const MailMessage&) const = default;
};

class Machine {
public:
    virtual ~Machine() = default;
    // Starts through the shell; whether anything started is not reported.
    virtual void StartWithShell(const ShellStart& start) = 0;
    // Starts the batch hidden; whether it started is not reported.
    virtual void StartBatch(const BatchStart& start) = 0;
    // Puts the computer to standby: no hibernation, not forced, wake events left enabled.
    virtual void Suspend() = 0;
    // The shutdown request of systems older than version 5 (ExitWindowsEx with the shutdown flag).
    virtual void RequestShutdown() = 0;
    // Hands the message to the user's mail program, whose dialogs the owner window parents.
    // True when the mail program took it, the user cancelled, or the logon failed.
    virtual bool SendMail(WindowHandle owner, const MailMessage& message) = 0;
};

}  // namespace shell
