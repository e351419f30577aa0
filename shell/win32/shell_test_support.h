#pragma once

#include <windows.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include "platform/win32/handles.h"

// Helpers of the Windows shell tests.
namespace shell_tests {

// The folder of the running test program (the build's bin folder).
std::filesystem::path ProgramFolder();
bool RunsUnderWine();
// Loads the language pack once and selects English for the test's lifetime.
class EnglishTexts {
public:
    EnglishTexts();
    ~EnglishTexts();

private:
    int saved_;
};

// Held by every test that changes the current user's Explorer entries (the context-menu keys,
// the Send-To shortcut): test programs running side by side take turns.
class ExplorerEntriesLock {
public:
    ExplorerEntriesLock();
    ~ExplorerEntriesLock();
    ExplorerEntriesLock(const ExplorerEntriesLock&) = delete;
    ExplorerEntriesLock& operator=(const ExplorerEntriesLock&) = delete;
    bool Held() const { return held_; }

private:
    platform::MutexHandle mutex_;
    bool held_ = false;
};

// A modal window run on a thread of its own, so the test thread can find and drive it.
class ModalThread {
public:
    explicit ModalThread(std::function<void()> body);
    ~ModalThread();
    // The visible dialog of the thread; null when none showed within the guard time.
    HWND WaitForDialog() const;
    // Waits for the thread's end (the window closed and its work done).
    void Join();

private:
    std::atomic<DWORD> threadId_{0};
    platform::UniqueHandle<platform::KernelHandleTraits> started_;
    std::thread thread_;
};

std::u16string WindowText(HWND window);
// The weight and height of the font a control draws with.
LOGFONTW ControlFont(HWND control);

// Waits for a process to end; false when it has not ended within a generous guard time. The
// exit code has all 32 bits.
bool WaitForProcess(HANDLE process, DWORD* exitCode = nullptr);

}  // namespace shell_tests
