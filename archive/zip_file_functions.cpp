#include "archive/zip_file_functions.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace archive {
// The file must not be null: Open and Adopt check before they construct. The window's bytes start
// uninitialised, so only the first windowLength_ of them may be used.
ZipInput::ZipInput(std::unique_ptr<platform::InputFile> file)
    : file_(std::move(file)),
      window_(std::make_unique_for_overwrite<std::uint8_t[]>(kZipReadWindow)),
      size_(file_->Size()) {}

std::unique_ptr<ZipInput> ZipInput::Open(std::u16string_view path) {
    std::unique_ptr<platform::InputFile> file = platform::OpenInputFile(path);
    if (!file) return nullptr;
    return std::make_unique<ZipInput>(std::move(file));
}

std::unique_ptr<ZipInput> ZipInput::Adopt(std::unique_ptr<platform::InputFile> file) {
    if (!file) return nullptr;
    return std::make_unique<ZipInput>(std::move(file));
}

std::int64_t ZipInput::ReadFileAt(std::uint64_t offset, void* buffer, std::size_t length) {
    ++systemReads_;
    const std::int64_t done = file_->ReadAt(offset, buffer, length);
    if (done < 0) {
        error_ = true;
        return -1;
    }
    systemBytes_ += static_cast<std::uint64_t>(done);
    return done;
}

std::int64_t ZipInput::ReadDirect(std::uint64_t offset, void* buffer, std::size_t length) {
    auto* out = static_cast<std::uint8_t*>(buffer);
    std::size_t total = 0;
    // One read mostly; the system may hand out less than asked for (a read of 1 GiB at most on
    // Windows), so the rest is asked for again until the end of the file.
    while (total < length) {
        const std::int64_t done = ReadFileAt(offset + total, out + total, length - total);
        if (done < 0) return -1;
        if (done == 0) break;
        total += static_cast<std::size_t>(done);
    }
    return static_cast<std::int64_t>(total);
}

const std::uint8_t* ZipInput::WindowBytes(std::uint64_t offset, std::size_t length) const {
    if (offset < windowStart_ || length > windowLength_ || offset - windowStart_ > windowLength_ - length) {
        return nullptr;
    }
    return window_.get() + (offset - windowStart_);
}

bool ZipInput::FillWindow(std::uint64_t start) {
    // Near the end of the file the window ends at the end: minizip looks for the end record by
    // reading backwards from there, and the central directory usually sits just before it.
    const std::uint64_t lastStart = size_ > kZipReadWindow ? size_ - kZipReadWindow : 0;
    if (windowAtTheEnd_ && start > lastStart) start = lastStart;
    const std::size_t wanted = static_cast<std::size_t>(std::min<std::uint64_t>(kZipReadWindow, size_ - start));
    windowLength_ = 0;
    const std::int64_t done = ReadFileAt(start, window_.get(), wanted);
    if (done <= 0) return false;
    windowStart_ = start;
    windowLength_ = static_cast<std::size_t>(done);
    return true;
}

std::size_t ZipInput::Read(void* buffer, std::size_t length) {
    // minizip reads a central record 1, 2 and 4 bytes at a time: those come straight from the window.
    if (position_ >= windowStart_ && length <= windowLength_ && position_ - windowStart_ <= windowLength_ - length) {
        std::memcpy(buffer, window_.get() + (position_ - windowStart_), length);
        position_ += length;
        return length;
    }
    auto* out = static_cast<std::uint8_t*>(buffer);
    std::size_t total = 0;
    const std::size_t asked = length;
    while (length > 0 && position_ < size_) {
        if (position_ >= windowStart_ && position_ - windowStart_ < windowLength_) {
            const std::size_t offset = static_cast<std::size_t>(position_ - windowStart_);
            const std::size_t count = std::min(length, windowLength_ - offset);
            std::memcpy(out, window_.get() + offset, count);
            out += count;
            length -= count;
            total += count;
            position_ += count;
        } else if (length >= kZipReadWindow) {
            // A large read goes straight into the caller's buffer instead of through the window.
            const std::size_t wanted = static_cast<std::size_t>(std::min<std::uint64_t>(length, size_ - position_));
            const std::int64_t done = ReadFileAt(position_, out, wanted);
            if (done <= 0) break;
            const auto count = static_cast<std::size_t>(done);
            out += count;
            length -= count;
            total += count;
            position_ += count;
        } else {
            // The file may have shrunk since it was opened: a window that does not reach the
            // position ends the read.
            if (!FillWindow(position_)) break;
            if (position_ < windowStart_ || position_ - windowStart_ >= windowLength_) break;
        }
    }
    if (total < asked) ++shortReads_;
    return total;
}

// Borrows position_ and puts it back, so a sequential reader is not disturbed, though the window
// may have moved. On false the buffer may be partly filled.
bool ZipInput::ReadAt(std::uint64_t offset, void* buffer, std::size_t length) {
    const std::uint64_t saved = position_;
    position_ = offset;
    const std::size_t done = Read(buffer, length);
    position_ = saved;
    return done == length;
}

// A position past the end is accepted; Read then returns 0.
bool ZipInput::Seek(std::uint64_t position) {
    position_ = position;
    return true;
}

ZipFileFunctions::ZipFileFunctions() {
    definition_.zopen64_file = &OpenFile;
    definition_.zread_file = &ReadFile;
    definition_.zwrite_file = &WriteFile;
    definition_.ztell64_file = &TellFile;
    definition_.zseek64_file = &SeekFile;
    definition_.zclose_file = &CloseFile;
    definition_.zerror_file = &ErrorFile;
    // The callbacks get this address back, so the object must stay in place while minizip uses the
    // definition.
    definition_.opaque = this;
}

// The callbacks are called from C code: nothing may throw out of them.
voidpf ZCALLBACK ZipFileFunctions::OpenFile(voidpf opaque, const void* filename, int mode) {
    auto* self = static_cast<ZipFileFunctions*>(opaque);
    if (self == nullptr || filename == nullptr) return nullptr;
    // A mode with both the read and write bits set is refused too.
    if ((mode & ZLIB_FILEFUNC_MODE_READWRITEFILTER) != ZLIB_FILEFUNC_MODE_READ) return nullptr;
    try {
        const auto* path = static_cast<const char16_t*>(filename);
        // A provided file is used for one open only, and the path is then ignored; the move
        // empties provided_, so later opens go by path.
        std::unique_ptr<ZipInput> input =
            self->provided_ ? ZipInput::Adopt(std::move(self->provided_)) : ZipInput::Open(std::u16string_view(path));
        if (!input) return nullptr;
        self->input_ = input.get();
        return input.release();  // minizip owns the stream until CloseFile
    } catch (...) {
        return nullptr;
    }
}

uLong ZCALLBACK ZipFileFunctions::ReadFile(voidpf, voidpf stream, void* buffer, uLong size) {
    if (stream == nullptr || buffer == nullptr) return 0;
    return static_cast<uLong>(static_cast<ZipInput*>(stream)->Read(buffer, size));
}

uLong ZCALLBACK ZipFileFunctions::WriteFile(voidpf, voidpf, const void*, uLong) {
    return 0;  // read only
}

ZPOS64_T ZCALLBACK ZipFileFunctions::TellFile(voidpf, voidpf stream) {
    if (stream == nullptr) return static_cast<ZPOS64_T>(-1);
    return static_cast<ZipInput*>(stream)->Tell();
}

long ZCALLBACK ZipFileFunctions::SeekFile(voidpf, voidpf stream, ZPOS64_T offset, int origin) {
    if (stream == nullptr) return -1;
    auto* input = static_cast<ZipInput*>(stream);
    std::uint64_t base = 0;
    switch (origin) {
        case ZLIB_FILEFUNC_SEEK_SET:
            base = 0;
            break;
        case ZLIB_FILEFUNC_SEEK_CUR:
            base = input->Tell();
            break;
        case ZLIB_FILEFUNC_SEEK_END:
            base = input->Size();
            break;
        default:
            return -1;
    }
    // Checked before adding: base 100 with an offset of 2^64 - 100 would wrap around to 0.
    if (offset > std::numeric_limits<std::uint64_t>::max() - base) return -1;
    return input->Seek(base + offset) ? 0 : -1;
}

int ZCALLBACK ZipFileFunctions::CloseFile(voidpf opaque, voidpf stream) {
    auto* self = static_cast<ZipFileFunctions*>(opaque);
    auto* input = static_cast<ZipInput*>(stream);
    // Only the stream recorded last is forgotten; closing an earlier one leaves input_ alone.
    if (self != nullptr && self->input_ == input) self->input_ = nullptr;
    const std::unique_ptr<ZipInput> owned(input);  // minizip owned the stream since OpenFile
    return 0;
}

int ZCALLBACK ZipFileFunctions::ErrorFile(voidpf, voidpf stream) {
    if (stream == nullptr) return 1;
    return static_cast<ZipInput*>(stream)->HasError() ? 1 : 0;
}

}  // namespace archive
