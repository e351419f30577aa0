/*
 * Reads disk files through a Win32 handle, in sequence or at a given offset. OpenInputFile passes
 * the handle and the size to the reader object, which owns the handle until it is destroyed. Read
 * and ReadAt move the same file pointer, so the order of calls matters.
 */
#include "platform/file.h"

#include <io.h>

#include "platform/win32/handles.h"
#include "platform/win32/long_path.h"
#include "platform/win32/wide.h"

namespace platform {
namespace {

class Win32InputFile final : public InputFile {
public:
    Win32InputFile(FileHandle file, std::uint64_t size) : file_(std::move(file)), size_(size) {}

    // Gives the bytes read, possibly fewer than asked for, 0 at the end of the file and -1 on
    // failure.
    std::int64_t Read(void* buffer, std::size_t length) override {
        // ReadFile takes 32-bit lengths.
        const DWORD request = length > 0x40000000u ? 0x40000000u : static_cast<DWORD>(length);
        DWORD done = 0;
        if (!::ReadFile(file_.get(), buffer, request, &done, nullptr)) return -1;
        return done;
    }
    bool Seek(std::uint64_t offset) override {
        LARGE_INTEGER distance;
        distance.QuadPart = static_cast<LONGLONG>(offset);
        return ::SetFilePointerEx(file_.get(), distance, nullptr, FILE_BEGIN) != 0;
    }
    std::int64_t ReadAt(std::uint64_t offset, void* buffer, std::size_t length) override {
        // The offset goes in the OVERLAPPED record of a synchronous handle; Windows then moves the
        // file pointer too, which Read's callers place again with Seek before they read.
        const DWORD request = length > 0x40000000u ? 0x40000000u : static_cast<DWORD>(length);
        OVERLAPPED at{};
        // The offset 0x100000010 becomes Offset 0x10 and OffsetHigh 1.
        at.Offset = static_cast<DWORD>(offset);
        at.OffsetHigh = static_cast<DWORD>(offset >> 32);
        DWORD done = 0;
        if (!::ReadFile(file_.get(), buffer, request, &done, &at)) {
            // With an OVERLAPPED record the end of the file arrives as an error; turning it into 0
            // makes ReadAt report it as Read does.
            return ::GetLastError() == ERROR_HANDLE_EOF ? 0 : -1;
        }
        return done;
    }
    std::uint64_t Size() const override { return size_; }

private:
    FileHandle file_;
    std::uint64_t size_;
};

}  // namespace

std::unique_ptr<InputFile> OpenInputFile(std::u16string_view path) {
    const std::wstring wide = LongPath(path);
    // Sharing only for reading makes the open fail while another program has the file open for
    // writing.
    FileHandle file(::CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!file) return nullptr;
    LARGE_INTEGER size;
    if (!::GetFileSizeEx(file.get(), &size) || ::GetFileType(file.get()) != FILE_TYPE_DISK) return nullptr;
    return std::make_unique<Win32InputFile>(std::move(file), static_cast<std::uint64_t>(size.QuadPart));
}

bool IsWritableFile(std::u16string_view path) {
    // Mode 2 asks about writing, but _waccess looks at the read-only attribute and not at access
    // rights, so opening for writing may still fail.
    return ::_waccess(LongPath(path).c_str(), 2) == 0;
}

}  // namespace platform
