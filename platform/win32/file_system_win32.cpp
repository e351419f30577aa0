/*
 * Reads whole files and carries out the single steps of replacing a file with the Win32 file
 * functions. Paths go through LongPath first, so they may exceed MAX_PATH. Both read functions
 * share ReadAll and differ only in the access they request. The replace steps report failure
 * through their results and leave the order of the steps to their caller.
 */
#include "platform/file_system.h"

#include <windows.h>

#include <memory>
#include <utility>

#include "platform/win32/handles.h"
#include "platform/win32/long_path.h"
#include "platform/win32/wide.h"

namespace platform {
namespace {

// Opened as the profile functions open an INI file: others may go on reading and writing it.
FileReadStatus ReadAll(std::u16string_view path, DWORD access, std::size_t maxBytes, std::vector<std::uint8_t>* bytes) {
    bytes->clear();
    const std::wstring wide = LongPath(path);
    FileHandle file(::CreateFileW(wide.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
    // A missing folder on the way gives ERROR_PATH_NOT_FOUND and so counts as kFailed, not
    // kMissing.
    if (!file) return ::GetLastError() == ERROR_FILE_NOT_FOUND ? FileReadStatus::kMissing : FileReadStatus::kFailed;
    LARGE_INTEGER size;
    // Pipes and devices are refused, and the limit is checked before resize allocates memory.
    if (!::GetFileSizeEx(file.get(), &size) || ::GetFileType(file.get()) != FILE_TYPE_DISK || size.QuadPart < 0 ||
        static_cast<std::uint64_t>(size.QuadPart) > maxBytes) {
        return FileReadStatus::kFailed;
    }
    bytes->resize(static_cast<std::size_t>(size.QuadPart));
    std::size_t done = 0;
    while (done < bytes->size()) {
        const std::size_t left = bytes->size() - done;
        // ReadFile takes a 32-bit length, so a request is capped at 1 GiB and the loop fetches the
        // rest: 2.5 GiB needs at least three calls.
        const DWORD request = left > 0x40000000u ? 0x40000000u : static_cast<DWORD>(left);
        DWORD n = 0;
        if (!::ReadFile(file.get(), bytes->data() + done, request, &n, nullptr)) {
            bytes->clear();
            return FileReadStatus::kFailed;
        }
        if (n == 0) break;  // the file shrank meanwhile
        done += n;
    }
    // Cuts off the zeros that the first resize left behind the bytes really read.
    bytes->resize(done);
    return FileReadStatus::kOk;
}

}  // namespace

FileReadStatus ReadWholeFile(std::u16string_view path, std::size_t maxBytes, std::vector<std::uint8_t>* bytes) {
    return ReadAll(path, GENERIC_READ, maxBytes, bytes);
}

// Nothing is written here. Asking for write access as well makes a read-only file fail at this
// point, before the caller changes anything.
FileReadStatus ReadWholeFileForUpdate(std::u16string_view path, std::size_t maxBytes,
                                      std::vector<std::uint8_t>* bytes) {
    return ReadAll(path, GENERIC_READ | GENERIC_WRITE, maxBytes, bytes);
}

namespace {

// A new file whose Close writes its data through to the disk before closing it.
class SyncedFile final : public OutputFile {
public:
    explicit SyncedFile(FileHandle file) : file_(std::move(file)) {}
    // Returns the number of bytes written, at most 1 GiB a call, so a longer buffer needs further
    // calls; -1 means failure.
    std::int64_t Write(const void* buffer, std::size_t length) override {
        // WriteFile takes 32-bit lengths.
        const DWORD request = length > 0x40000000u ? 0x40000000u : static_cast<DWORD>(length);
        DWORD done = 0;
        if (!::WriteFile(file_.get(), buffer, request, &done, nullptr)) return -1;
        return done;
    }
    bool Close() override {
        // The flush needs the open handle and so comes first. The handle is closed even if the
        // flush fails, and release() keeps the destructor from closing it again.
        const bool flushed = ::FlushFileBuffers(file_.get()) != 0;
        return ::CloseHandle(file_.release()) != 0 && flushed;
    }

private:
    FileHandle file_;
};

class Win32ReplaceSteps final : public FileReplaceSteps {
public:
    bool MayReplace(std::u16string_view path) override {
        const DWORD attributes = ::GetFileAttributesW(LongPath(path).c_str());
        // Unreadable attributes count as replaceable, which covers the case that no file is there
        // yet.
        if (attributes == INVALID_FILE_ATTRIBUTES) return true;
        return (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)) == 0;
    }
    std::unique_ptr<OutputFile> CreateNew(std::u16string_view path, bool* taken) override {
        // CREATE_NEW checks for the name and creates the file in one step, so two programs cannot
        // both get the same name. Share mode 0 keeps others from opening the file until it is
        // closed.
        FileHandle file(::CreateFileW(LongPath(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                      FILE_ATTRIBUTE_NORMAL, nullptr));
        const DWORD error = ::GetLastError();
        *taken = !file && (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS);
        if (!file) return nullptr;
        return std::make_unique<SyncedFile>(std::move(file));
    }
    bool Move(std::u16string_view from, std::u16string_view to) override {
        // Without MOVEFILE_COPY_ALLOWED a file does not move to another volume, so the new file
        // must be on the target's volume.
        return ::MoveFileExW(LongPath(from).c_str(), LongPath(to).c_str(),
                             MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
    }
    bool Remove(std::u16string_view path) override { return ::DeleteFileW(LongPath(path).c_str()) != 0; }
};

}  // namespace

FileReplaceSteps& SystemFileReplaceSteps() {
    // The object holds no data, so callers can share it.
    static Win32ReplaceSteps steps;
    return steps;
}

// Makes only the last folder of the path: a missing parent or an existing folder gives false.
bool CreateFolder(std::u16string_view path) { return ::CreateDirectoryW(LongPath(path).c_str(), nullptr) != 0; }

bool IsExistingFile(std::u16string_view path) {
    const DWORD attributes = ::GetFileAttributesW(LongPath(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

}  // namespace platform
