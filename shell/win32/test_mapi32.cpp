// A Simple MAPI provider for the tests: it records what MAPISendMail(W) receives instead of
// handing anything to a mail program, and answers what the test asked for.
#include <windows.h>

#include <cstdio>
#include <string>

#include "platform/win32/handles.h"

namespace {

struct FileDescW {
    ULONG reserved, flags, position;
    wchar_t* pathName;
    wchar_t* fileName;
    void* fileType;
};
struct FileDescA {
    ULONG reserved, flags, position;
    char* pathName;
    char* fileName;
    void* fileType;
};
template <typename Char, typename File>
struct Message {
    ULONG reserved;
    Char* subject;
    Char* noteText;
    Char* messageType;
    Char* dateReceived;
    Char* conversationId;
    ULONG flags;
    void* originator;
    ULONG recipCount;
    void* recips;
    ULONG fileCount;
    File* files;
};

std::wstring record;
ULONG answer = 0;

std::wstring Widen(const char* text) {
    if (!text) return L"(null)";
    const int size = MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
    std::wstring wide(size > 0 ? static_cast<std::size_t>(size) : 1u, L'\0');
    MultiByteToWideChar(CP_ACP, 0, text, -1, wide.data(), size);
    wide.resize(wide.size() - 1);
    return wide;
}
[[maybe_unused]] std::wstring Widen(const wchar_t* text) { return text ? std::wstring(text) : std::wstring(L"(null)"); }

std::wstring Number(unsigned long long value) { return std::to_wstring(value); }

// One field per line: call, session, owner given, flags, subject, body (line breaks as \r \n),
// file count, and for each file its position, path and name.
template <typename Char, typename File>
void Record(const wchar_t* call, ULONG_PTR session, ULONG_PTR owner, Message<Char, File>* message, ULONG flags) {
    auto escaped = [](std::wstring text) {
        std::wstring out;
        for (const wchar_t c : text) {
            if (c == L'\r')
                out += L"\\r";
            else if (c == L'\n')
                out += L"\\n";
            else
                out += c;
        }
        return out;
    };
    std::wstring text = std::wstring(call) + L"\n" + Number(session) + L"\n" + (owner ? L"owner" : L"no owner") +
                        L"\n" + Number(flags) + L"\n";
    if (message) {
        text += escaped(Widen(message->subject)) + L"\n" + escaped(Widen(message->noteText)) + L"\n" +
                Number(message->fileCount) + L"\n";
        for (ULONG i = 0; i < message->fileCount && message->files; ++i) {
            text += Number(message->files[i].position) + L"\n" + Widen(message->files[i].pathName) + L"\n" +
                    Widen(message->files[i].fileName) + L"\n";
        }
    }
    record = text;
    // A process of the real program reports through a file beside this library.
    wchar_t path[MAX_PATH] = {};
    HMODULE self = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(&answer), &self);
    if (GetModuleFileNameW(self, path, MAX_PATH) > 0) {
        const std::wstring recordPath = std::wstring(path) + L".record";
        const std::wstring partPath = recordPath + L".part";
        platform::FileHandle file(CreateFileW(partPath.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
        if (file) {
            DWORD written = 0;
            WriteFile(file.get(), text.data(), static_cast<DWORD>(text.size() * sizeof(wchar_t)), &written, nullptr);
            file.reset();  // closed before the move
            MoveFileExW(partPath.c_str(), recordPath.c_str(), MOVEFILE_REPLACE_EXISTING);
        }
    }
}

}  // namespace

extern "C" {

__declspec(dllexport) ULONG WINAPI
    MAPISendMail(ULONG_PTR session, ULONG_PTR owner, Message<char, FileDescA>* message, ULONG flags, ULONG) {
    Record(L"MAPISendMail", session, owner, message, flags);
    return answer;
}

#ifndef KELVASTO_TEST_MAPI_ANSI_ONLY
__declspec(dllexport) ULONG WINAPI
    MAPISendMailW(ULONG_PTR session, ULONG_PTR owner, Message<wchar_t, FileDescW>* message, ULONG flags, ULONG) {
    Record(L"MAPISendMailW", session, owner, message, flags);
    return answer;
}
#endif

// The test's side: what the last call received (empty before any), and the answer of the next.
__declspec(dllexport) const wchar_t* TestMapiRecord() { return record.c_str(); }
__declspec(dllexport) void TestMapiSetAnswer(ULONG value) { answer = value; }
__declspec(dllexport) void TestMapiClear() { record.clear(); }
}
