#include "archive/gzip_file.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cstring>
#include <exception>
#include <limits>
#include <vector>

#include "platform/file.h"
#include "platform/gzip_open.h"

namespace archive {
namespace {

constexpr int kModeWrite = 1;
constexpr int kModeRead = 2;

// zlib's read and write calls take an unsigned length and answer with an int.
constexpr std::uint32_t kMaxRequest = 1u << 30;

// zlib's own input buffer is 8 KiB; a larger one saves system calls on big documents.
constexpr unsigned kGzipBufferBytes = 64u << 10;

struct Chunk {
    std::unique_ptr<std::uint8_t[]> bytes;
    std::uint32_t size = 0;
    std::uint32_t filled = 0;
};

}  // namespace

CompressedFile::~CompressedFile() = default;

bool CompressedFile::SetMode(int mode) {
    mode_ = mode;
    return true;
}

GzipFile::~GzipFile() {
    if (handle_ != nullptr) gzclose(handle_);
}

bool GzipFile::Open(std::u16string_view path, int mode) {
    if (handle_ != nullptr) return false;
    mode_ = 0;
    fileLength_ = 0;
    try {
        if (mode == kModeWrite) {
            handle_ = platform::OpenGzipForWriting(path);
            if (handle_ == nullptr) return false;
            mode_ = kModeWrite;
            ApplyParams();
            return true;
        }
        if (mode != kModeRead) return false;
        // The access check asks for write permission: a read-only file is not opened.
        if (!platform::IsWritableFile(path)) return false;
        std::uint64_t size = 0;
        {
            const std::unique_ptr<platform::InputFile> file = platform::OpenInputFile(path);
            if (file == nullptr) return false;
            size = file->Size();
        }
        // The length on disk is kept in 32 bits; a file of 4 GiB or more is refused here rather than
        // read with a wrong length.
        if (size > std::numeric_limits<std::uint32_t>::max()) return false;
        handle_ = platform::OpenGzipForReading(path);
        if (handle_ == nullptr) return false;
        gzbuffer(handle_, kGzipBufferBytes);
        mode_ = kModeRead;
        fileLength_ = static_cast<std::uint32_t>(size);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

bool GzipFile::Close() {
    if (handle_ == nullptr) return false;
    const int result = gzclose(handle_);
    handle_ = nullptr;
    fileLength_ = 0;
    return result == Z_OK;
}

bool GzipFile::Write(const void* bytes, std::size_t length) {
    if (mode_ != kModeWrite || handle_ == nullptr) return false;
    if (length == 0) return true;
    if (bytes == nullptr) return false;
    const auto* at = static_cast<const std::uint8_t*>(bytes);
    while (length > 0) {
        const auto piece = static_cast<unsigned>(std::min<std::size_t>(length, kMaxRequest));
        if (gzwrite(handle_, at, piece) != static_cast<int>(piece)) return false;
        at += piece;
        length -= piece;
    }
    return true;
}

bool GzipFile::WriteText(std::u16string_view text) {
    static_assert(std::endian::native == std::endian::little, "UTF-16LE is written straight from memory");
    return Write(text.data(), text.size() * sizeof(char16_t));
}

int GzipFile::Read(void* buffer, std::uint32_t length) {
    if (mode_ != kModeRead || handle_ == nullptr || length == 0) return 0;
    if (buffer == nullptr) return -1;
    // gzread refuses a request beyond INT_MAX and then fails every later read of the handle.
    return gzread(handle_, buffer, std::min<std::uint32_t>(length, INT_MAX));
}

bool GzipFile::ReadAll(std::unique_ptr<std::uint8_t[]>* buffer, std::uint32_t* length) {
    return ReadAllBounded(kMaxStreamBytes, buffer, length);
}

bool GzipFile::ReadAllBounded(std::uint32_t maxBytes, std::unique_ptr<std::uint8_t[]>* buffer, std::uint32_t* length) {
    if (buffer == nullptr || length == nullptr) return false;
    buffer->reset();
    *length = 0;
    if (mode_ != kModeRead || handle_ == nullptr || fileLength_ == 0) return false;
    try {
        // One byte beyond the bound is read, to tell a stream of exactly maxBytes from a longer one.
        const std::uint64_t limit = std::uint64_t{maxBytes} + 1;
        const std::uint64_t chunkSize =
            std::min<std::uint64_t>({std::max(fileLength_, kMinReadChunkBytes), limit, kMaxRequest});
        std::vector<Chunk> chunks;
        std::uint64_t total = 0;
        for (;;) {
            std::uint8_t probe = 0;
            if (!chunks.empty()) {
                if (chunks.back().filled < chunks.back().size) break;  // gzread came back short: the end
                // The last chunk came back full: allocate another only if the stream goes on.
                const int probed = gzread(handle_, &probe, 1);
                if (probed < 0) return false;
                if (probed == 0) break;
            }
            Chunk chunk;
            chunk.size = static_cast<std::uint32_t>(std::min(chunkSize, limit - total));
            chunk.bytes = std::make_unique_for_overwrite<std::uint8_t[]>(chunk.size);
            if (!chunks.empty()) chunk.bytes[chunk.filled++] = probe;
            if (chunk.filled < chunk.size) {
                const int got = gzread(handle_, chunk.bytes.get() + chunk.filled, chunk.size - chunk.filled);
                if (got < 0) return false;
                chunk.filled += static_cast<std::uint32_t>(got);
            }
            total += chunk.filled;
            chunks.push_back(std::move(chunk));
            if (total > maxBytes) return false;
        }
        // A stream that stops inside a gzip member reads as a short end of file; zlib records it as
        // Z_BUF_ERROR ("unexpected end of file"), which must not pass for the end of the document.
        int error = Z_OK;
        gzerror(handle_, &error);
        if (error != Z_OK || total == 0) return false;

        if (chunks.size() == 1 && chunks.front().filled == chunks.front().size) {
            *buffer = std::move(chunks.front().bytes);
        } else {
            auto whole = std::make_unique_for_overwrite<std::uint8_t[]>(static_cast<std::size_t>(total));
            std::size_t at = 0;
            for (Chunk& chunk : chunks) {
                std::memcpy(whole.get() + at, chunk.bytes.get(), chunk.filled);
                at += chunk.filled;
                chunk.bytes.reset();
            }
            *buffer = std::move(whole);
        }
        *length = static_cast<std::uint32_t>(total);
        return true;
    } catch (const std::exception&) {
        // Allocation failures: the chunks collected so far are freed with the vector.
        return false;
    }
}

int GzipFile::ApplyParams() {
    if (mode_ == kModeWrite && handle_ != nullptr) return gzsetparams(handle_, level_, strategy_);
    return IsOpen() ? 1 : 0;
}

}  // namespace archive
