#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "tests/test_files.h"

// Helpers of the program's tests: the process set-up (common controls, OLE, language pack, a
// settings file of the tests' own), message pumping, drops and reading controls as a user sees them.
namespace app_tests {

// Once per process: the set-up the program's start-up does, with the settings file and the temp
// image folder in a scratch folder kept until the process ends.
void PrepareProcess();

// Runs every message waiting for this thread.
void PumpMessages();

// Pumps messages until the predicate holds or `seconds` have passed; true when it holds. The
// limit only keeps a broken test from hanging.
template <typename Predicate>
bool PumpUntil(Predicate predicate, int seconds = 30) {
    const ULONGLONG end = GetTickCount64() + static_cast<ULONGLONG>(seconds) * 1000;
    while (!predicate()) {
        if (GetTickCount64() > end) return false;
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
        PumpMessages();
    }
    return true;
}

// Sends the window a WM_DROPFILES with a DROPFILES block of wide paths, as the shell does.
void DropFiles(HWND window, const std::vector<std::u16string>& paths);

int ListRowCount(HWND list);
std::u16string ListItemText(HWND list, int row, int column);
std::u16string ColumnTitle(HWND list, int column);
std::u16string StatusBarText(HWND statusBar);
std::u16string WindowText(HWND window);
std::u16string TabLabel(HWND tabs, int index);

// A ZIP document made of (entry name, bytes) pairs.
struct Entry {
    std::string name;
    std::string data;
};
std::u16string WriteDocument(const testing_files::ScratchFolder& folder, std::u16string_view name,
                             const std::vector<Entry>& entries);

}  // namespace app_tests
