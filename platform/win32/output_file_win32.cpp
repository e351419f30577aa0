/*
 * Creates files for writing and hands them out as OutputFile objects that own the handle; paths go
 * through LongPath first, and failures come back as return values and a status.
 */
#include <windows.h>

#include <memory>
#include <utility>

#include "platform/output_file.h"
#include "platform/win32/handles.h"
#include "platform/win32/long_path.h"
#include "platform/win32/wide.h"

namespace platform {
namespace {

class Win32OutputFile final : public OutputFile {
public:
    explicit Win32OutputFile(FileHandle file) : file_(std::move(file)) {}

    // One call writes at most 1 GiB and returns how much it took, so a caller with more must call
    // again for the rest; -1 means failure or a closed file.
    std::int64_t Write(const void* buffer, std::size_t length) override {
        if (!file_) return -1;
        // WriteFile takes 32-bit lengths.
        const DWORD request = length > 0x40000000u ? 0x40000000u : static_cast<DWORD>(length);
        DWORD done = 0;
        if (!::WriteFile(file_.get(), buffer, request, &done, nullptr)) return -1;
        return done;
    }
    bool Close() override {
        if (!file_) return false;
        // Closed by hand: a write the system still held can fail here, and the caller hears of it.
        return ::CloseHandle(file_.release()) != 0;
    }

private:
    FileHandle file_;
};

}  // namespace

std::unique_ptr<OutputFile> CreateOutputFile(std::u16string_view path, CreateMode mode, CreateStatus* status) {
    CreateStatus ignored;
    // Lets the code below set the status without asking whether the caller wants it.
    if (!status) status = &ignored;
    *status = CreateStatus::kFailed;
    const std::wstring wide = LongPath(path);
    FileHandle file(::CreateFileW(wide.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                  mode == CreateMode::kNew ? CREATE_NEW : CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                                  nullptr));
    if (!file) {
        const DWORD error = ::GetLastError();
        // An existing file is an error only for kNew; CREATE_ALWAYS empties it instead.
        if (mode == CreateMode::kNew && (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS)) {
            *status = CreateStatus::kExists;
        }
        return nullptr;
    }
    *status = CreateStatus::kCreated;
    return std::make_unique<Win32OutputFile>(std::move(file));
}

// True for directories too; a query that fails for another reason also counts as missing.
bool PathExists(std::u16string_view path) {
    return ::GetFileAttributesW(LongPath(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

}  // namespace platform
