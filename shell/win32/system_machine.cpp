#include "shell/win32/system_machine.h"

#include <shellapi.h>

#include <cwchar>
#include <string>
#include <vector>

#include "platform/win32/wide.h"

namespace shell {
namespace {

// Simple MAPI as MAPI32.DLL exports it; the wide structures are those of MAPISendMailW.
constexpr ULONG kMapiLogonUi = 0x00000001;
constexpr ULONG kMapiDialog = 0x00000008;
constexpr ULONG kMapiSuccess = 0;
constexpr ULONG kMapiUserAbort = 1;
constexpr ULONG kMapiLoginFailure = 3;
constexpr ULONG kNoPosition = 0xFFFFFFFF;

template <typename Char>
struct MapiFileDescT {
    ULONG reserved;
    ULONG flags;
    ULONG position;
    Char* pathName;
    Char* fileName;
    void* fileType;
};
template <typename Char>
struct MapiRecipDescT {
    ULONG reserved;
    ULONG recipClass;
    Char* name;
    Char* address;
    ULONG entryIdSize;
    void* entryId;
};
template <typename Char>
struct MapiMessageT {
    ULONG reserved;
    Char* subject;
    Char* noteText;
    Char* messageType;
    Char* dateReceived;
    Char* conversationId;
    ULONG flags;
    MapiRecipDescT<Char>* originator;
    ULONG recipCount;
    MapiRecipDescT<Char>* recips;
    ULONG fileCount;
    MapiFileDescT<Char>* files;
};
template <typename Char>
using SendMailFunction = ULONG(WINAPI*)(ULONG_PTR session, ULONG_PTR uiParam, MapiMessageT<Char>* message, ULONG flags,
                                        ULONG reserved);

std::string ToAnsi(std::u16string_view text) {
    const std::wstring wide = platform::ToWide(text);
    if (wide.empty()) return {};
    const int size =
        WideCharToMultiByte(CP_ACP, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
    if (size <= 0) return {};
    std::string narrow(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_ACP, 0, wide.data(), static_cast<int>(wide.size()), narrow.data(), size, nullptr, nullptr);
    return narrow;
}

// The four texts of a message as strings of one character type, and the structures over them.
template <typename Char, typename String>
bool CallSendMail(SendMailFunction<Char> send, HWND owner, String subject, String body, String path, String name,
                  bool attached) {
    MapiFileDescT<Char> file{};
    file.position = kNoPosition;
    file.pathName = path.data();
    file.fileName = name.data();
    MapiMessageT<Char> message{};
    message.subject = subject.data();
    message.noteText = body.data();
    message.fileCount = attached ? 1 : 0;
    message.files = &file;
    const ULONG result = send(0, reinterpret_cast<ULONG_PTR>(owner), &message, kMapiLogonUi | kMapiDialog, 0);
    return result == kMapiSuccess || result == kMapiUserAbort || result == kMapiLoginFailure;
}

bool EnableShutdownPrivilege() {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token)) return false;
    const platform::KernelHandle owned(token);
    TOKEN_PRIVILEGES privileges{};
    privileges.PrivilegeCount = 1;
    privileges.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
    if (!LookupPrivilegeValueW(nullptr, SE_SHUTDOWN_NAME, &privileges.Privileges[0].Luid)) return false;
    return AdjustTokenPrivileges(token, FALSE, &privileges, 0, nullptr, nullptr) && GetLastError() == ERROR_SUCCESS;
}

class WindowsMachine final : public Machine {
public:
    void StartWithShell(const ShellStart& start) override { StartThroughShell(start); }
    void StartBatch(const BatchStart& start) override { StartBatchProcess(start, nullptr); }

    void Suspend() override {
        using SetSuspendStateFunction = BOOLEAN(WINAPI*)(BOOLEAN hibernate, BOOLEAN force, BOOLEAN disableWakeEvent);
        EnableShutdownPrivilege();
        const platform::ModuleHandle library(LoadLibraryW(L"powrprof.dll"));
        const HMODULE powrprof = library.get();
        if (!powrprof) return;
        const auto setSuspendState = reinterpret_cast<SetSuspendStateFunction>(
            reinterpret_cast<void*>(GetProcAddress(powrprof, "SetSuspendState")));
        if (setSuspendState) setSuspendState(FALSE, FALSE, FALSE);
    }

    void RequestShutdown() override {
        EnableShutdownPrivilege();
        ExitWindowsEx(EWX_SHUTDOWN, 0);
    }

    bool SendMail(WindowHandle owner, const MailMessage& message) override {
        return SendMailThroughMapi(L"MAPI32.DLL", static_cast<HWND>(owner), message);
    }
};

}  // namespace

Machine& SystemMachine() {
    static WindowsMachine machine;
    return machine;
}

bool StartThroughShell(const ShellStart& start) {
    const std::wstring verb = platform::ToWide(start.verb);
    const std::wstring file = platform::ToWide(start.file);
    const std::wstring parameters = platform::ToWide(start.parameters);
    const std::wstring directory = platform::ToWide(start.directory);
    SHELLEXECUTEINFOW info{};
    info.cbSize = sizeof(info);
    // No SEE_MASK_DOENVSUBST: the parameters are handed over as written.
    info.fMask = SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI;
    info.lpVerb = verb.empty() ? nullptr : verb.c_str();
    info.lpFile = file.c_str();
    info.lpParameters = parameters.empty() ? nullptr : parameters.c_str();
    info.lpDirectory = directory.empty() ? nullptr : directory.c_str();
    info.nShow = start.showCommand;
    return ShellExecuteExW(&info) != FALSE;
}

bool StartBatchProcess(const BatchStart& start, ProcessHandle* process) {
    wchar_t system[MAX_PATH] = {};
    const UINT length = GetSystemDirectoryW(system, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return false;
    const std::wstring processor = std::wstring(system) + L"\\cmd.exe";
    // /s takes off the outer quotes only, so the name stays quoted whatever it holds.
    std::wstring commandLine = L"cmd.exe /d /s /c \"\"" + platform::ToWide(start.fileName) + L"\"\"";

    // This process's environment without the start's names, then the start's variables.
    std::vector<wchar_t> block;
    if (wchar_t* strings = GetEnvironmentStringsW()) {
        for (const wchar_t* entry = strings; *entry; entry += std::wcslen(entry) + 1) {
            const std::wstring_view text(entry);
            bool replaced = false;
            for (const auto& variable : start.environment) {
                const std::wstring prefix = platform::ToWide(variable.first) + L"=";
                replaced =
                    replaced || (text.size() >= prefix.size() &&
                                 CompareStringOrdinal(text.data(), static_cast<int>(prefix.size()), prefix.c_str(),
                                                      static_cast<int>(prefix.size()), TRUE) == CSTR_EQUAL);
            }
            if (!replaced) block.insert(block.end(), text.begin(), text.end() + 1);
        }
        FreeEnvironmentStringsW(strings);
    }
    for (const auto& [name, value] : start.environment) {
        const std::wstring entry = platform::ToWide(name) + L"=" + platform::ToWide(value);
        block.insert(block.end(), entry.c_str(), entry.c_str() + entry.size() + 1);
    }
    block.push_back(L'\0');

    const std::wstring folder = platform::ToWide(start.folder);
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = SW_HIDE;
    PROCESS_INFORMATION started{};
    if (!CreateProcessW(processor.c_str(), commandLine.data(), nullptr, nullptr, FALSE,
                        CREATE_NO_WINDOW | CREATE_UNICODE_ENVIRONMENT, block.data(),
                        folder.empty() ? nullptr : folder.c_str(), &startup, &started)) {
        return false;
    }
    const platform::KernelHandle thread(started.hThread);
    ProcessHandle owned(started.hProcess);
    if (process) *process = std::move(owned);
    return true;
}

bool SendMailThroughMapi(const wchar_t* library, HWND owner, const MailMessage& message) {
    if (!owner || !IsWindow(owner)) return false;
    // Kept loaded: a mail program may still use it after the call returns.
    const HMODULE mapi = LoadLibraryW(library);
    if (!mapi) return false;
    const bool attached = !message.attachmentPath.empty();
    if (const FARPROC wide = GetProcAddress(mapi, "MAPISendMailW")) {
        return CallSendMail<wchar_t, std::wstring>(
            reinterpret_cast<SendMailFunction<wchar_t>>(reinterpret_cast<void*>(wide)), owner,
            platform::ToWide(message.subject), platform::ToWide(message.body), platform::ToWide(message.attachmentPath),
            platform::ToWide(message.attachmentName), attached);
    }
    if (const FARPROC ansi = GetProcAddress(mapi, "MAPISendMail")) {
        return CallSendMail<char, std::string>(
            reinterpret_cast<SendMailFunction<char>>(reinterpret_cast<void*>(ansi)), owner, ToAnsi(message.subject),
            ToAnsi(message.body), ToAnsi(message.attachmentPath), ToAnsi(message.attachmentName), attached);
    }
    return false;
}

int SystemMajorVersion() {
    // GetVersionEx answers what the manifest declares; RtlGetVersion the system's own version.
    using RtlGetVersionFunction = LONG(WINAPI*)(OSVERSIONINFOW*);
    OSVERSIONINFOW info{};
    info.dwOSVersionInfoSize = sizeof(info);
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    const auto rtlGetVersion =
        ntdll ? reinterpret_cast<RtlGetVersionFunction>(reinterpret_cast<void*>(GetProcAddress(ntdll, "RtlGetVersion")))
              : nullptr;
    if (rtlGetVersion && rtlGetVersion(&info) == 0) return static_cast<int>(info.dwMajorVersion);
    return 10;
}

}  // namespace shell
