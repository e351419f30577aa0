#include "app/program_process.h"

// After windows.h, which they need.
#include <commctrl.h>
#include <shlobj.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <string>
#include <system_error>

#include "app/app_test_support.h"
#include "platform/win32/wide.h"
#include "settings/settings_store.h"

namespace app_tests {
namespace {

// Only keeps a broken program or test from hanging the run.
constexpr int kGuardSeconds = 60;
// Handed to SendMessageTimeoutW, so in milliseconds, unlike the two guards in seconds.
constexpr UINT kSendGuardMilliseconds = 10000;
// Tests of other processes hold the lock for one test's time each.
constexpr int kLockGuardSeconds = 300;
// Not the program's own names: those mark a running instance.
constexpr wchar_t kLockName[] = L"Kelvasto tests: one program run at a time";
// Only opened here, never created: creating it would itself look like a running instance.
constexpr wchar_t kProgramMutexName[] = L"Kelvasto";
// The window class Windows gives to dialog boxes.
constexpr wchar_t kDialogClass[] = L"#32770";
// The longest text a control of the program is read with here.
constexpr int kTextCapacity = 2048;

// Keeps the trailing backslash, so callers append a name directly: "C:\t\tests.exe" has its last
// backslash at index 4 and gives the first 5 characters, "C:\t\". Without a backslash, npos + 1
// wraps to 0 and the result is empty.
std::wstring TestFolder() {
    wchar_t module[MAX_PATH] = {};
    const DWORD length = GetModuleFileNameW(nullptr, module, MAX_PATH);
    const std::wstring path(module, length);
    return path.substr(0, path.find_last_of(L'\\') + 1);
}

// Memory committed in another process, freed with the object.
class RemoteBlock {
public:
    // Borrows the process handle, which must stay open until the destructor has freed the block.
    // size_ is computed from address_, so address_ has to be declared before it; a failed
    // allocation leaves a size of 0.
    RemoteBlock(HANDLE process, std::size_t bytes)
        : process_(process),
          address_(
              static_cast<char*>(VirtualAllocEx(process, nullptr, bytes, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE))),
          size_(address_ ? bytes : 0) {}
    ~RemoteBlock() {
        // MEM_RELEASE frees the whole reservation and demands a size of 0.
        if (address_) VirtualFreeEx(process_, address_, 0, MEM_RELEASE);
    }
    RemoteBlock(const RemoteBlock&) = delete;
    RemoteBlock& operator=(const RemoteBlock&) = delete;

    explicit operator bool() const { return address_ != nullptr; }
    char* Address(std::size_t offset = 0) const { return address_ + offset; }
    // Checking bytes against size_ first keeps the subtraction from wrapping. In a block of 100
    // bytes, 40 bytes at offset 60 pass (60 <= 60) and at offset 61 fail.
    bool Contains(const void* remote, std::size_t bytes) const {
        const auto* at = static_cast<const char*>(remote);
        return address_ && at >= address_ && bytes <= size_ && static_cast<std::size_t>(at - address_) <= size_ - bytes;
    }
    // A partial transfer counts as failure, here and in Read.
    bool Write(std::size_t offset, const void* data, std::size_t bytes) const {
        SIZE_T written = 0;
        return Contains(address_ + offset, bytes) &&
               WriteProcessMemory(process_, address_ + offset, data, bytes, &written) && written == bytes;
    }
    // Takes an address in the other process, not an offset as Write does; one outside the block is
    // refused before anything is read.
    bool Read(const void* remote, void* data, std::size_t bytes) const {
        SIZE_T read = 0;
        return Contains(remote, bytes) && ReadProcessMemory(process_, remote, data, bytes, &read) && read == bytes;
    }

private:
    HANDLE process_;
    char* address_;
    std::size_t size_;
};

// The text a control left in a remote buffer: up to its terminator, at most `capacity` units.
std::u16string ReadRemoteText(const RemoteBlock& block, const wchar_t* remote, int capacity) {
    std::wstring text(static_cast<std::size_t>(capacity), L'\0');
    if (!block.Read(remote, text.data(), text.size() * sizeof(wchar_t))) return u"<unreadable>";
    // Without a terminator find gives npos, and the minimum then keeps the full length.
    text.resize(std::min(text.find(L'\0'), text.size()));
    return platform::FromWide(text);
}

// Carries the process id into the EnumWindows callback and the window found back out.
struct DialogSearch {
    DWORD processId;
    HWND found = nullptr;
};

// Returning FALSE ends the enumeration, so the first matching window wins.
BOOL CALLBACK FindDialogOf(HWND window, LPARAM parameter) {
    auto* search = reinterpret_cast<DialogSearch*>(parameter);
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    // A longer class name is cut to 15 characters, which still cannot equal the 6 of "#32770".
    wchar_t className[16] = {};
    GetClassNameW(window, className, 16);
    if (owner == search->processId && IsWindowVisible(window) && std::wstring(className) == kDialogClass) {
        search->found = window;
        return FALSE;
    }
    return TRUE;
}

// Every started program joins this job, which ends them all when this process ends in any way
// (a crash, a runner's time-out): no instance outlives its test to confuse the next one.
HANDLE ProgramJob() {
    static const platform::KernelHandle job = [] {
        platform::KernelHandle created(CreateJobObjectW(nullptr, nullptr));
        JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
        limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
        if (created &&
            !SetInformationJobObject(created.get(), JobObjectExtendedLimitInformation, &limits, sizeof(limits))) {
            created.reset();
        }
        return created;
    }();
    return job.get();
}

}  // namespace

std::wstring ProgramPath() { return TestFolder() + L"Kelvasto.exe"; }

// ---- ProgramCopy --------------------------------------------------------------------------

ProgramCopy::ProgramCopy() {
    // Created without taking ownership, so the process that creates the mutex and those that
    // merely open it all acquire it the same way, by the wait below.
    lock_.reset(CreateMutexW(nullptr, FALSE, kLockName));
    if (!lock_) {
        problem_ = "cannot create the lock of the program tests";
        return;
    }
    HANDLE lock = lock_.get();
    // A test process that died while holding the lock leaves it abandoned: it is ours then.
    locked_ = PumpUntil(
        [&] {
            // A zero time-out only probes, leaving PumpUntil free to serve this thread's messages
            // between tries.
            const DWORD wait = WaitForSingleObject(lock, 0);
            return wait == WAIT_OBJECT_0 || wait == WAIT_ABANDONED;
        },
        kLockGuardSeconds);
    if (!locked_) {
        problem_ = "another test held the lock of the program tests too long";
        return;
    }
    // Checked only once the lock is held; before that, the instance found could belong to another
    // test that is still running. The handle closes with the if statement, so it does not keep the
    // name alive.
    if (platform::MutexHandle running{OpenMutexW(SYNCHRONIZE, FALSE, kProgramMutexName)}) {
        problem_ = "an instance of Kelvasto is already running on this desktop";
        return;
    }

    // Tells apart copies made by one process within the same tick: "4120-98765-0", then
    // "4120-98765-1".
    static std::atomic<unsigned> counter{0};
    folder_ = TestFolder() + L"program-runs\\" + std::to_wstring(GetCurrentProcessId()) + L"-" +
              std::to_wstring(GetTickCount64()) + L"-" + std::to_wstring(counter.fetch_add(1));
    folderPath_ = std::filesystem::path(folder_);
    std::error_code error;
    std::filesystem::create_directories(folderPath_, error);
    program_ = folder_ + L"\\Kelvasto.exe";
    settingsFile_ = folder_ + L"\\" + platform::ToWide(settings::kIniFileName);
    // The paths are already set, so the destructor also clears a folder that was only partly made.
    // TRUE refuses to overwrite an existing file.
    if (error || !CopyFileW(ProgramPath().c_str(), program_.c_str(), TRUE)) {
        problem_ = "cannot copy Kelvasto.exe into the folder of the test run";
        return;
    }
    // Opened without sharing; the handle closes as the constructor ends, which frees the file for
    // the program.
    platform::FileHandle ini(
        CreateFileW(settingsFile_.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!ini) problem_ = "cannot create the settings file of the test run";
}

// Windows does not delete the file of a running executable, so a RunningProgram started from this
// copy has to go first. Removal errors are ignored.
ProgramCopy::~ProgramCopy() {
    if (!folderPath_.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(folderPath_, ignored);
        // The common parent goes when it is empty; folders are made only under the lock.
        std::filesystem::remove(folderPath_.parent_path(), ignored);
    }
    // Released last, so the next holder does not make its folder while the common parent is being
    // removed. A mutex belongs to a thread: the object must be destroyed on the thread that
    // created it.
    if (locked_) ReleaseMutex(lock_.get());
}

std::optional<std::u16string> ProgramCopy::Setting(std::u16string_view section, std::u16string_view key) const {
    // A default no value can have tells a missing key from an empty value.
    constexpr wchar_t kMissing[] = L"\x01missing\x01";
    std::wstring value(settings::kReadCapacity, L'\0');
    // The settings path is a full one; a bare file name would be looked up in the Windows folder.
    // The returned length leaves out the terminator.
    const DWORD length =
        GetPrivateProfileStringW(platform::ToWide(section).c_str(), platform::ToWide(key).c_str(), kMissing,
                                 value.data(), static_cast<DWORD>(value.size()), settingsFile_.c_str());
    value.resize(length);
    if (value == kMissing) return std::nullopt;
    return platform::FromWide(value);
}

// ---- RunningProgram -----------------------------------------------------------------------

RunningProgram::~RunningProgram() { Terminate(); }

bool RunningProgram::Start(const std::wstring& program, const std::wstring& arguments,
                           const std::wstring& currentFolder) {
    Terminate();
    std::wstring commandLine = L"\"" + program + L"\"" + (arguments.empty() ? L"" : L" " + arguments);
    const std::wstring folder = currentFolder.empty() ? program.substr(0, program.find_last_of(L'\\')) : currentFolder;
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION info{};
    if (!CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, CREATE_SUSPENDED, nullptr,
                        folder.c_str(), &startup, &info)) {
        return false;
    }
    process_.reset(info.hProcess);
    id_ = info.dwProcessId;
    // Joined before it runs a single instruction, and only then let go.
    if (const HANDLE job = ProgramJob()) AssignProcessToJobObject(job, info.hProcess);
    const platform::KernelHandle thread(info.hThread);
    ResumeThread(thread.get());
    return true;
}

// Searches afresh on each call, so the result follows a dialog that opens or closes.
HWND RunningProgram::MainDialog() const {
    if (!process_) return nullptr;
    DialogSearch search{id_};
    EnumWindows(FindDialogOf, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

HWND RunningProgram::WaitForMainDialog() const {
    HWND dialog = nullptr;
    PumpUntil(
        [&] {
            dialog = MainDialog();
            // A process that ended will not show one.
            return dialog != nullptr || WaitForSingleObject(process_.get(), 0) != WAIT_TIMEOUT;
        },
        kGuardSeconds);
    return dialog;
}

// The exit code is fetched only after the process has ended, since a running one reports
// STILL_ACTIVE. On a time-out *exitCode is left as it was.
bool RunningProgram::WaitForExit(DWORD* exitCode) const {
    if (!process_) return false;
    const bool ended =
        PumpUntil([&] { return WaitForSingleObject(process_.get(), 0) == WAIT_OBJECT_0; }, kGuardSeconds);
    return ended && GetExitCodeProcess(process_.get(), exitCode);
}

// May be called repeatedly. TerminateProcess only starts the ending, so the wait follows; until
// the process is gone, its executable cannot be deleted. The id is cleared because Windows reuses
// process ids.
void RunningProgram::Terminate() {
    if (process_ && WaitForSingleObject(process_.get(), 0) == WAIT_TIMEOUT) {
        TerminateProcess(process_.get(), 1);
        WaitForSingleObject(process_.get(), kGuardSeconds * 1000);
    }
    process_.reset();
    id_ = 0;
}

// ---- Talking to the program's windows -----------------------------------------------------

bool SendToProgram(HWND window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    DWORD_PTR answer = 0;
    // SMTO_NORMAL lets this thread answer messages sent to it while it waits, so a program that
    // sends one back does not block both sides.
    if (!SendMessageTimeoutW(window, message, wParam, lParam, SMTO_NORMAL, kSendGuardMilliseconds, &answer)) {
        return false;
    }
    // Written only on success; callers that just need to know the window answered pass null.
    if (result) *result = static_cast<LRESULT>(answer);
    return true;
}

// WM_NULL does nothing in the receiver, so only the fact that it returned matters.
bool WaitUntilSettled(HWND window) { return SendToProgram(window, WM_NULL, 0, 0); }

// GetFocus sees only the calling thread's own input queue, so the focus is asked of the dialog's
// thread. If it lies outside the dialog, the dialog itself gets the keys.
void PressEsc(HWND dialog) {
    GUITHREADINFO info{};
    info.cbSize = sizeof(info);
    HWND target = dialog;
    if (GetGUIThreadInfo(GetWindowThreadProcessId(dialog, nullptr), &info) && info.hwndFocus &&
        (info.hwndFocus == dialog || IsChild(dialog, info.hwndFocus))) {
        target = info.hwndFocus;
    }
    // Bits 16 to 23 of a key message's lParam hold the scan code. Key down becomes 0x00010001 with
    // its repeat count of 1; key up adds bit 30 (was down) and bit 31 (being released), giving
    // 0xC0010001.
    constexpr LPARAM kEscScanCode = 0x01 << 16;
    PostMessageW(target, WM_KEYDOWN, VK_ESCAPE, kEscScanCode | 1);
    PostMessageW(target, WM_KEYUP, VK_ESCAPE, kEscScanCode | 1 | (1 << 30) | (LPARAM{1} << 31));
}

std::u16string ProgramWindowText(HWND window) {
    std::wstring text(kTextCapacity + 1, L'\0');
    LRESULT copied = 0;
    if (!SendToProgram(window, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()), &copied)) {
        return u"<no answer>";
    }
    // The answer leaves out the terminator. Clamping keeps an odd one from becoming a huge size:
    // 3000 gives 2048.
    text.resize(static_cast<std::size_t>(std::clamp<LRESULT>(copied, 0, kTextCapacity)));
    return platform::FromWide(text);
}

// The block holds the LVITEMW at offset 0 and the text buffer right behind it. The structure is
// written in this process's layout, so both processes need the same pointer size.
std::u16string ProgramListItemText(const RunningProgram& program, HWND list, int row, int column) {
    const RemoteBlock block(program.Handle(), sizeof(LVITEMW) + (kTextCapacity + 1) * sizeof(wchar_t));
    if (!block) return u"<no memory in the program>";
    auto* remoteText = reinterpret_cast<wchar_t*>(block.Address(sizeof(LVITEMW)));
    LVITEMW item{};
    // The row travels in wParam, so only the column is set in the structure.
    item.iSubItem = column;
    item.pszText = remoteText;
    item.cchTextMax = kTextCapacity + 1;
    // Starts the buffer as an empty text, which is what is read if the control writes nothing
    // there.
    const wchar_t empty = L'\0';
    if (!block.Write(0, &item, sizeof(item)) || !block.Write(sizeof(LVITEMW), &empty, sizeof(empty))) {
        return u"<unwritable>";
    }
    if (!SendToProgram(list, LVM_GETITEMTEXTW, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(block.Address()))) {
        return u"<no answer>";
    }
    // The list may point the item at a text of its own; only a text inside the block is read.
    if (!block.Read(block.Address(), &item, sizeof(item))) return u"<unreadable>";
    if (item.pszText != remoteText) return u"<text outside the buffer>";
    return ReadRemoteText(block, remoteText, kTextCapacity + 1);
}

// Same block layout as for list items, but this message has no row argument: the index goes into
// the structure, and the mask asks for the text alone.
std::u16string ProgramComboItemText(const RunningProgram& program, HWND comboBoxEx, int index) {
    const RemoteBlock block(program.Handle(), sizeof(COMBOBOXEXITEMW) + (kTextCapacity + 1) * sizeof(wchar_t));
    if (!block) return u"<no memory in the program>";
    auto* remoteText = reinterpret_cast<wchar_t*>(block.Address(sizeof(COMBOBOXEXITEMW)));
    COMBOBOXEXITEMW item{};
    item.mask = CBEIF_TEXT;
    item.iItem = index;
    item.pszText = remoteText;
    item.cchTextMax = kTextCapacity + 1;
    const wchar_t empty = L'\0';
    if (!block.Write(0, &item, sizeof(item)) || !block.Write(sizeof(COMBOBOXEXITEMW), &empty, sizeof(empty))) {
        return u"<unwritable>";
    }
    LRESULT found = 0;
    if (!SendToProgram(comboBoxEx, CBEM_GETITEMW, 0, reinterpret_cast<LPARAM>(block.Address()), &found)) {
        return u"<no answer>";
    }
    // Here a zero answer means the item could not be fetched, which must not pass for an empty
    // text.
    if (!found) return u"<no item>";
    if (!block.Read(block.Address(), &item, sizeof(item))) return u"<unreadable>";
    if (item.pszText != remoteText) return u"<text outside the buffer>";
    return ReadRemoteText(block, remoteText, kTextCapacity + 1);
}

namespace {

// Wine's ntdll exports this function and the one of Windows does not.
bool RunningUnderWine() {
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

}  // namespace

bool DropFilesOnProgram(const RunningProgram& program, HWND window, const std::vector<std::u16string>& paths) {
    std::u16string list;
    for (const std::u16string& path : paths) {
        list += path;
        list += u'\0';
    }
    list += u'\0';
    const std::size_t listBytes = list.size() * sizeof(char16_t);
    if (!RunningUnderWine()) {
        // Windows itself carries a drop block to another process (and frees it there).
        platform::GlobalMemory drop(GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, sizeof(DROPFILES) + listBytes));
        if (!drop) return false;
        auto* header = static_cast<DROPFILES*>(GlobalLock(drop.get()));
        header->pFiles = sizeof(DROPFILES);
        header->fWide = TRUE;
        std::memcpy(reinterpret_cast<std::uint8_t*>(header) + sizeof(DROPFILES), list.data(), listBytes);
        GlobalUnlock(drop.get());
        if (!PostMessageW(window, WM_DROPFILES, reinterpret_cast<WPARAM>(drop.get()), 0)) return false;
        drop.release();  // posted: the block is the receiver's now
        return WaitUntilSettled(window);
    }
    const RemoteBlock block(program.Handle(), sizeof(DROPFILES) + listBytes);
    if (!block) return false;
    DROPFILES header{};
    header.pFiles = sizeof(DROPFILES);
    header.fWide = TRUE;
    if (!block.Write(0, &header, sizeof(header)) || !block.Write(sizeof(DROPFILES), list.data(), listBytes)) {
        return false;
    }
    return SendToProgram(window, WM_DROPFILES, reinterpret_cast<WPARAM>(block.Address()), 0);
}

}  // namespace app_tests
