#pragma once

#include <ioapi.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <utility>

#include "platform/file.h"

namespace archive {

// Size of the read window of ZipInput. minizip reads a central directory with many reads of 2 and 4
// bytes and entry data in 16 KiB pieces; one window serves a small document's whole directory.
constexpr std::size_t kZipReadWindow = 64u << 10;

// A file read through one window of kZipReadWindow bytes: small reads are served from the window,
// large ones go straight to the file. Positions are 64-bit. Not shared between threads.
class ZipInput {
public:
    explicit ZipInput(std::unique_ptr<platform::InputFile> file);
    ZipInput(const ZipInput&) = delete;
    ZipInput& operator=(const ZipInput&) = delete;

    // Null when the file cannot be opened.
    static std::unique_ptr<ZipInput> Open(std::u16string_view path);

    // Whether a window filled within 64 KiB of the end of the file ends at the end (as minizip's
    // backward search for the end record wants it), or starts where the read starts. The first by
    // default.
    void SetWindowAtTheEnd(bool atTheEnd) { windowAtTheEnd_ = atTheEnd; }
    // Over a file that is already open and may have been read from (every read is positioned, so
    // its read pointer does not matter).
    static std::unique_ptr<ZipInput> Adopt(std::unique_ptr<platform::InputFile> file);

    // Bytes copied to `buffer` from the current position, which moves on by as many; fewer than
    // `length` at the end of the file or after a read error (then HasError() is true).
    std::size_t Read(void* buffer, std::size_t length);
    // Like Read at `offset`, leaving the current position as it was; true if all bytes were read.
    bool ReadAt(std::uint64_t offset, void* buffer, std::size_t length);
    // Up to `length` bytes at `offset` with one positioned read of the file, past the window (which
    // it leaves as it was): bytes read, fewer at the end of the file, -1 on a read error.
    std::int64_t ReadDirect(std::uint64_t offset, void* buffer, std::size_t length);
    // The window's bytes [offset, offset + length) when the window holds all of them, else null.
    // Valid until the next read.
    const std::uint8_t* WindowBytes(std::uint64_t offset, std::size_t length) const;
    // Any position at or after the end is allowed (a read there gives 0 bytes); false only when the
    // position cannot be represented.
    bool Seek(std::uint64_t position);
    std::uint64_t Tell() const { return position_; }
    std::uint64_t Size() const { return size_; }
    bool HasError() const { return error_; }

    // System calls made so far: positioned reads of the underlying file (there are no seeks), and
    // the bytes they gave.
    std::uint64_t SystemReads() const { return systemReads_; }
    std::uint64_t SystemSeeks() const { return 0; }
    std::uint64_t SystemBytes() const { return systemBytes_; }
    // Reads that gave fewer bytes than asked for (past the end of the file, or a read error).
    std::uint64_t ShortReads() const { return shortReads_; }

private:
    bool FillWindow(std::uint64_t start);
    std::int64_t ReadFileAt(std::uint64_t offset, void* buffer, std::size_t length);

    std::unique_ptr<platform::InputFile> file_;
    std::unique_ptr<std::uint8_t[]> window_;
    std::uint64_t windowStart_ = 0;
    std::size_t windowLength_ = 0;
    std::uint64_t position_ = 0;
    std::uint64_t size_ = 0;
    std::uint64_t systemReads_ = 0;
    std::uint64_t systemBytes_ = 0;
    std::uint64_t shortReads_ = 0;
    bool windowAtTheEnd_ = true;
    bool error_ = false;
};

// minizip's file functions over ZipInput. unzOpen2_64 is given the path as a terminated
// `const char16_t*` (never narrowed to a code page); the stream it opens is owned by minizip until
// unzClose. The object must outlive every handle opened with Definition(), since minizip keeps the
// pointer to it. Not shared between threads.
class ZipFileFunctions {
public:
    ZipFileFunctions();
    ZipFileFunctions(const ZipFileFunctions&) = delete;
    ZipFileFunctions& operator=(const ZipFileFunctions&) = delete;

    zlib_filefunc64_def* Definition() { return &definition_; }

    // The stream that minizip opened last and has not closed yet, or null. The reader uses it to
    // read raw header bytes between minizip calls.
    ZipInput* Input() const { return input_; }

    // A file that is already open: minizip's next open reads it instead of opening its path again.
    // Null takes back a file that no open has used (it is closed).
    void ProvideFile(std::unique_ptr<platform::InputFile> file) { provided_ = std::move(file); }

private:
    static voidpf ZCALLBACK OpenFile(voidpf opaque, const void* filename, int mode);
    static uLong ZCALLBACK ReadFile(voidpf opaque, voidpf stream, void* buffer, uLong size);
    static uLong ZCALLBACK WriteFile(voidpf opaque, voidpf stream, const void* buffer, uLong size);
    static ZPOS64_T ZCALLBACK TellFile(voidpf opaque, voidpf stream);
    static long ZCALLBACK SeekFile(voidpf opaque, voidpf stream, ZPOS64_T offset, int origin);
    static int ZCALLBACK CloseFile(voidpf opaque, voidpf stream);
    static int ZCALLBACK ErrorFile(voidpf opaque, voidpf stream);

    zlib_filefunc64_def definition_{};
    ZipInput* input_ = nullptr;
    std::unique_ptr<platform::InputFile> provided_;
};

}  // namespace archive
