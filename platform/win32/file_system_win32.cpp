/*
 * Reads and writes whole files through memory and answers simple questions about paths. Both read
 * functions go through ReadAll and differ just in the access they request, so the update variant
 * also fails on a file that cannot be opened for writing. Reading tolerates other readers and
 * writers, whereas WriteWholeFile shares the file with nobody and empties an existing one on
 * opening.
 */
#include "platform/file_system.h"

#include <windows.h>

#include "platform/win32/handles.h"
#include "platform/win32/wide.h"

namespace platform {
namespace {

// Opened as the profile functions open an INI file: others may go on reading and writing it.
FileReadStatus ReadAll(std::u16string_view path, DWORD access, std::size_t maxBytes, std::vector<std::uint8_t>* bytes) {
    bytes->clear();
    const std::wstring wide = ToWide(path);
    FileHandle file(::CreateFileW(wide.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
    // A missing folder on the way is reported as ERROR_PATH_NOT_FOUND and therefore counts as
    // kFailed, not kMissing.
    if (!file) return ::GetLastError() == ERROR_FILE_NOT_FOUND ? FileReadStatus::kMissing : FileReadStatus::kFailed;
    LARGE_INTEGER size;
    // Pipes and devices have no fixed size to read up to. The limit is checked before the buffer
    // grows to the file's size.
    if (!::GetFileSizeEx(file.get(), &size) || ::GetFileType(file.get()) != FILE_TYPE_DISK || size.QuadPart < 0 ||
        static_cast<std::uint64_t>(size.QuadPart) > maxBytes) {
        return FileReadStatus::kFailed;
    }
    bytes->resize(static_cast<std::size_t>(size.QuadPart));
    std::size_t done = 0;
    while (done < bytes->size()) {
        const std::size_t left = bytes->size() - done;
        // ReadFile takes a 32-bit length, so one round asks for at most 1 GiB.
        const DWORD request = left > 0x40000000u ? 0x40000000u : static_cast<DWORD>(left);
        DWORD n = 0;
        if (!::ReadFile(file.get(), bytes->data() + done, request, &n, nullptr)) {
            bytes->clear();
            return FileReadStatus::kFailed;
        }
        if (n == 0) break;  // the file shrank meanwhile
        done += n;
    }
    bytes->resize(done);
    return FileReadStatus::kOk;
}

}  // namespace

FileReadStatus ReadWholeFile(std::u16string_view path, std::size_t maxBytes, std::vector<std::uint8_t>* bytes) {
    return ReadAll(path, GENERIC_READ, maxBytes, bytes);
}

FileReadStatus ReadWholeFileForUpdate(std::u16string_view path, std::size_t maxBytes,
                                      std::vector<std::uint8_t>* bytes) {
    return ReadAll(path, GENERIC_READ | GENERIC_WRITE, maxBytes, bytes);
}

bool WriteWholeFile(std::u16string_view path, std::span<const std::uint8_t> bytes) {
    const std::wstring wide = ToWide(path);
    FileHandle file(
        ::CreateFileW(wide.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return false;
    std::size_t done = 0;
    while (done < bytes.size()) {
        const std::size_t left = bytes.size() - done;
        const DWORD request = left > 0x40000000u ? 0x40000000u : static_cast<DWORD>(left);
        DWORD n = 0;
        // Zero bytes written counts as failure, since the loop would otherwise not advance. What
        // was written before stays in the file.
        if (!::WriteFile(file.get(), bytes.data() + done, request, &n, nullptr) || n == 0) return false;
        done += n;
    }
    return true;
}

// Also false when the folder exists already or its parent is missing.
bool CreateFolder(std::u16string_view path) { return ::CreateDirectoryW(ToWide(path).c_str(), nullptr) != 0; }

bool IsExistingFile(std::u16string_view path) {
    const DWORD attributes = ::GetFileAttributesW(ToWide(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

}  // namespace platform
