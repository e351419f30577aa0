#pragma once

#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

namespace archive {

// The largest decompressed stream ReadAll holds in memory; a longer one fails.
constexpr std::uint32_t kMaxStreamBytes = 256u << 20;

// ReadAll reads in chunks as large as the file on disk, but never smaller than this, so that a tiny
// file that inflates hugely takes few chunks.
constexpr std::uint32_t kMinReadChunkBytes = 64u << 10;

// A file read or written through a compressing library. Results are booleans, byte counts or -1;
// no exception leaves an operation.
class CompressedFile {
public:
    CompressedFile() = default;
    virtual ~CompressedFile();

    // Stores the mode (0 not open, 1 writing, 2 reading); true.
    virtual bool SetMode(int mode);
    virtual bool Close() = 0;
    virtual bool IsOpen() const = 0;
    virtual bool Write(const void* bytes, std::size_t length) = 0;
    virtual bool WriteText(std::u16string_view text) = 0;
    virtual int Read(void* buffer, std::uint32_t length) = 0;
    virtual bool ReadAll(std::unique_ptr<std::uint8_t[]>* buffer, std::uint32_t* length) = 0;
    virtual int ApplyParams() = 0;

    int Mode() const { return mode_; }

protected:
    int mode_ = 0;
    int level_ = -1;    // the library's default level
    int strategy_ = 0;  // the library's default strategy
};

// A file through zlib's gzip functions. Reading is transparent: a file without the gzip magic bytes
// reads back unchanged, and concatenated gzip members read as one stream. Not shared between threads.
class GzipFile : public CompressedFile {
public:
    GzipFile() = default;
    ~GzipFile() override;  // closes the file if still open
    GzipFile(const GzipFile&) = delete;
    GzipFile& operator=(const GzipFile&) = delete;

    // Mode 1 creates the file for writing; mode 2 opens it for reading. Mode 2 fails for a file that
    // is missing, may not be written (the access check with write permission), cannot be opened, or is
    // 4 GiB or larger (its length would not fit fileLength). False if already open or another mode.
    bool Open(std::u16string_view path, int mode);

    // Closes the handle; true if zlib reports success (a read that stopped inside a gzip member is
    // reported as a failure). The mode stays as it was. False if nothing was open.
    bool Close() override;
    bool IsOpen() const override { return handle_ != nullptr; }

    // Open for writing only: true if all bytes were written.
    bool Write(const void* bytes, std::size_t length) override;
    // Writes the UTF-16LE code units of the text, without a terminating zero.
    bool WriteText(std::u16string_view text) override;
    // Open for reading only: gzread's result (bytes read, 0 at the end, -1 on error); 0 otherwise.
    // A request beyond INT_MAX bytes is cut to INT_MAX, which zlib would refuse.
    int Read(void* buffer, std::uint32_t length) override;
    // ReadAllBounded with kMaxStreamBytes.
    bool ReadAll(std::unique_ptr<std::uint8_t[]>* buffer, std::uint32_t* length) override;
    // Open for writing: gzsetparams' result for the level and strategy; otherwise IsOpen().
    int ApplyParams() override;

    // Reads the rest of the stream into one new allocation that the caller owns. Fails (false,
    // *buffer null, *length 0, everything it allocated freed) unless open for reading with a non-empty
    // file on disk, when the stream yields no bytes or more than maxBytes, when zlib reports an error
    // (damaged data) or the stream ends inside a gzip member (a truncated file), and when memory runs
    // out. Chunks of max(fileLength, kMinReadChunkBytes) bytes (never more than maxBytes + 1 in all)
    // are collected and then copied once into a buffer of the exact length, each chunk freed as soon
    // as it is copied; a single chunk that came back full is handed out as it is. A gzip stream may end
    // with bytes that do not start another member: zlib ignores them.
    bool ReadAllBounded(std::uint32_t maxBytes, std::unique_ptr<std::uint8_t[]>* buffer, std::uint32_t* length);

    std::uint32_t FileLength() const { return fileLength_; }

private:
    gzFile handle_ = nullptr;
    std::uint32_t fileLength_ = 0;  // length on disk while open for reading; 0 otherwise
};

}  // namespace archive
