#pragma once

#include <windows.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/win32/handles.h"

// Helpers of the tests that run the real program, Kelvasto.exe, in processes of their own: a
// private copy of it with a settings file of its own, starting it, finding its main dialog,
// waiting for its end, and reading or feeding its controls from this process.
namespace app_tests {

// Kelvasto.exe in the folder of the running test program.
std::wstring ProgramPath();

// A copy of the program in a folder of its own beside the test program, with an empty
// "Kelvasto.ini" next to it, so that the copy runs portable and keeps all its settings in that
// file. The folder must lie outside the temporary folder: a program started from there never
// runs portable. The folder goes with the object.
//
// The object also holds, for its lifetime, a lock shared by every test process: the program
// allows one working instance per desktop (a later start with a document hands it to the first),
// so tests that start it take turns even when CTest runs them in parallel.
class ProgramCopy {
public:
    ProgramCopy();
    ~ProgramCopy();
    ProgramCopy(const ProgramCopy&) = delete;
    ProgramCopy& operator=(const ProgramCopy&) = delete;

    // False, with a reason in Problem(), when the lock, the folder or the copy is missing, or
    // when an instance of the program is already running.
    bool Ready() const { return problem_.empty(); }
    const std::string& Problem() const { return problem_; }

    const std::wstring& Program() const { return program_; }
    const std::wstring& Folder() const { return folder_; }
    // The settings file the copy uses.
    const std::wstring& SettingsFile() const { return settingsFile_; }
    // A value of the settings file, or nothing when the key is missing.
    std::optional<std::u16string> Setting(std::u16string_view section, std::u16string_view key) const;

private:
    platform::MutexHandle lock_;
    bool locked_ = false;
    std::filesystem::path folderPath_;
    std::wstring folder_;
    std::wstring program_;
    std::wstring settingsFile_;
    std::string problem_;
};

// One process of the program. A process still running when the object goes is terminated, so a
// failed test leaves nothing behind.
class RunningProgram {
public:
    RunningProgram() = default;
    ~RunningProgram();
    RunningProgram(RunningProgram&&) = default;
    RunningProgram& operator=(RunningProgram&&) = default;

    // Starts the program with the arguments (after its own quoted path) in the given current
    // folder (the program's folder when empty). False when CreateProcessW fails.
    bool Start(const std::wstring& program, const std::wstring& arguments, const std::wstring& currentFolder = {});

    explicit operator bool() const { return static_cast<bool>(process_); }
    HANDLE Handle() const { return process_.get(); }
    DWORD Id() const { return id_; }

    // The visible top-level dialog of the process, or null.
    HWND MainDialog() const;
    // Pumps this thread's messages until the main dialog shows; null after the guard time.
    HWND WaitForMainDialog() const;
    // Waits for the process to end while answering this thread's messages (a second instance
    // sends its activation message to every top-level window, this process's own included).
    // False when it has not ended within the guard time; the exit code has all 32 bits.
    bool WaitForExit(DWORD* exitCode) const;
    void Terminate();

private:
    platform::KernelHandle process_;
    DWORD id_ = 0;
};

// Sends a message to a window of another process and waits for its answer, at most a guard time;
// false when the window did not answer (it hangs or has gone). Only for messages whose arguments
// the system carries over (no pointers, or pointers the system copies, such as WM_SETTEXT).
bool SendToProgram(HWND window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result = nullptr);

// Returns once the program's interface thread has handled everything sent to it before: a
// message sent across threads is taken only when that thread asks for messages again.
bool WaitUntilSettled(HWND window);

// Esc as the keyboard gives it: key down and up at the control with the focus (the dialog when
// none has it); the program's message loop hands them to the dialog manager.
void PressEsc(HWND dialog);

// The window's text through WM_GETTEXT, which the system copies between processes (status bar:
// the text of its first part).
std::u16string ProgramWindowText(HWND window);

// Texts of controls of another process, read through a buffer in that process's memory: the
// structures of these messages hold pointers the system does not carry over.
std::u16string ProgramListItemText(const RunningProgram& program, HWND list, int row, int column);
std::u16string ProgramComboItemText(const RunningProgram& program, HWND comboBoxEx, int index);

// Gives the window a WM_DROPFILES for the paths, as a drop from the shell does. The DROPFILES
// block is written into the program's memory, where its DragQueryFileW can read it. False when
// the block cannot be placed or the window does not answer.
bool DropFilesOnProgram(const RunningProgram& program, HWND window, const std::vector<std::u16string>& paths);

}  // namespace app_tests
