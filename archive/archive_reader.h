#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "archive/gzip_file.h"
#include "platform/file.h"
#include "platform/output_file.h"

namespace archive {

class ZipInput;

enum class ArchiveType { None = 0, Zip = 1, Gzip = 2, Tar = 3 };

// The largest entry GetEntry reads into memory. A larger one fails as an allocation that cannot be
// made does; ExtractTo and ExtractEntry, which hand the bytes on in pieces, have no such limit.
constexpr std::uint64_t kMaxEntryInMemory = 256u << 20;
// The largest piece ExtractEntry hands on, unless SetExtractChunkSize says otherwise.
constexpr std::size_t kDefaultExtractChunk = 1u << 20;

// Takes an entry's bytes in order, a piece at a time.
class EntrySink {
public:
    virtual ~EntrySink() = default;
    // False when the bytes cannot be kept: the extraction stops.
    virtual bool Write(const std::uint8_t* data, std::size_t length) = 0;
};

enum class ExtractStatus {
    kWritten,       // every byte written, size and checksum right
    kExists,        // CreateMode::kNew: the name is taken (nothing was written)
    kCreateFailed,  // the file cannot be created
    kReadFailed,    // the entry cannot be read (LastError() says why); no file is left
    kWriteFailed,   // not every byte reached the file; no file is left
};

// Opens one document as a ZIP archive, a gzip stream or a tar archive and hands out its entries.
// Failures give false (-1 for GetEntryCount) and a text in LastError(); no exception leaves an
// operation. A reader holds one document at a time and is used by one thread at a time.
class ArchiveReader {
public:
    ArchiveReader();
    ~ArchiveReader();
    ArchiveReader(const ArchiveReader&) = delete;
    ArchiveReader& operator=(const ArchiveReader&) = delete;

    // Tries ZIP first, then the gzip reader (which passes a file without the gzip magic through
    // unchanged); a gzip stream that begins with a valid tar header is a tar archive. A document
    // still open is released first. A failed Open leaves Type() as it was.
    bool Open(std::u16string_view path);
    // The same for a file already open at path (its read pointer anywhere), which the ZIP reading
    // takes over instead of opening path again; the other readers open path themselves. The file is
    // closed when it is no ZIP archive.
    bool Open(std::u16string_view path, std::unique_ptr<platform::InputFile> file);

    // ZIP: the count of the end record (never more than the file could hold); gzip: 1; tar: the
    // number of consecutive valid headers.
    int GetEntryCount();

    // An entry's uncompressed size and its whole name, and its CRC-32 when crc is given. Nothing is
    // decompressed for ZIP (the CRC-32 is the directory's). For gzip and tar the answer is the one
    // GetEntry gives, except that a tar entry whose data runs past the end of the stream is listed
    // with the size its header declares.
    bool GetEntryInfo(int index, std::uint32_t* size, std::u16string* name, std::uint32_t* crc = nullptr);

    // An entry's bytes, owned by the reader: for ZIP valid until the next GetEntry or Close, with a
    // zero byte at data[size]; for gzip and tar they point into the stream, valid until Close. A tar
    // entry whose data runs past the end of the stream fails ("Entry data runs past the end of the
    // archive"), as a ZIP entry does whose data is shorter than declared.
    // A ZIP entry larger than kMaxEntryInMemory fails with "Not enough memory for the entry".
    bool GetEntry(int index, const std::uint8_t** data, std::uint32_t* size, int* isFile, std::u16string* name);

    // Hands an entry's bytes to sink in pieces of at most the chunk size, whatever the entry's size;
    // a ZIP entry is checked first (method, sizes, place, overlap) and then, when all bytes are
    // through, against its declared size and CRC. False (with LastError()) when it cannot be read or
    // fails a check, also after some pieces went to the sink; false without a text when the sink
    // refused a piece.
    bool ExtractEntry(int index, EntrySink& sink);

    // Writes an entry into the file at path, created with mode (as platform::CreateOutputFile does),
    // through ExtractEntry: memory use does not grow with the entry. The entry is checked before the
    // file is created; a file whose bytes fail a later check or cannot all be written is removed.
    ExtractStatus ExtractTo(int index, std::u16string_view path, platform::CreateMode mode);

    // The largest piece ExtractEntry hands on (and reads from the document at once); at least 64 KiB
    // are used.
    void SetExtractChunkSize(std::size_t bytes);

    // Releases the document and clears LastError(); Type() stays as it was.
    void Close();

    const std::u16string& LastError() const { return lastError_; }
    ArchiveType Type() const { return type_; }

    // The largest buffer GetEntry allocates for a ZIP entry (its uncompressed size + 10 bytes); a
    // larger one fails as an allocation that cannot be made does. Below kMaxEntryInMemory + 10 only
    // the memory the system gives limits it.
    void SetEntryMemoryLimit(std::uint64_t bytes) { entryMemoryLimit_ = bytes; }

    // The most bytes of entry data held at once by the last ExtractEntry, GetEntry or ExtractTo of a
    // ZIP entry: its read and inflate buffers, and GetEntry's buffer.
    std::uint64_t LastExtractionPeak() const { return lastPeak_; }

private:
    // What the directory index keeps for one ZIP entry, built on the first GetEntry.
    struct ZipEntry {
        std::uint64_t recordOffset = 0;            // file offset of the central record
        std::optional<std::uint64_t> localHeader;  // file offset of the local header, if readable
        std::uint64_t compressedSize = 0;
        std::uint64_t uncompressedSize = 0;
        std::uint32_t crc = 0;
        std::uint16_t flags = 0;
        std::uint16_t method = 0;
        std::uint16_t nameLength = 0;
        std::uint16_t extraLength = 0;        // of the central record: mostly the local one's, too
        std::int32_t localHeaderLength = -1;  // 30 + local name and extra lengths, once read
    };
    // Where one ZIP entry's data is, once it passed the checks; the first bytes may already be in
    // readBuffer_.
    struct ZipPlan {
        int index = -1;
        std::uint64_t dataStart = 0;
        std::uint64_t compressedSize = 0;
        std::uint64_t uncompressedSize = 0;
        std::uint32_t crc = 0;
        std::uint16_t method = 0;
        std::size_t bufferedFrom = 0;  // readBuffer_[bufferedFrom, bufferedTo) holds data from dataStart
        std::size_t bufferedTo = 0;
    };
    struct Inflater;

    bool OpenImpl(std::u16string_view path, std::unique_ptr<platform::InputFile> file);
    int GetEntryCountImpl();
    bool GetZipEntryInfo(int index, std::uint32_t* size, std::u16string* name, std::uint32_t* crc);
    bool GetZipEntry(int index, const std::uint8_t** data, std::uint32_t* size, int* isFile, std::u16string* name);
    // kInfo answers for a tar entry cut off by the end of the stream (with its declared size); kData
    // refuses it.
    enum class StreamUse { kInfo, kData };
    bool GetStreamEntry(int index, const std::uint8_t** data, std::uint32_t* size, int* isFile, std::u16string* name,
                        StreamUse use);
    bool ReadWholeStream();
    std::uint64_t ZipEntryCount(std::uint64_t declared) const;
    std::uint64_t ZipEntryLimit();
    void ReadDirectory();
    void BuildDirectoryIndex();
    bool PrepareZipEntry(int index);
    bool StreamZipEntry(EntrySink& sink);
    bool StreamBufferedEntry(const std::uint8_t* data, std::size_t size, EntrySink& sink);
    bool ZipEntryName(const ZipEntry& entry, std::u16string* name);
    bool OverlapsOtherEntry(std::size_t index, std::uint64_t headerStart, std::uint64_t dataEnd);
    std::int32_t LocalHeaderLength(ZipEntry* entry);
    std::uint8_t* ReadBuffer(std::size_t bytes);
    std::uint8_t* InflateBuffer(std::size_t bytes);
    // Throws std::bad_alloc when the buffer cannot be had.
    std::unique_ptr<std::uint8_t[]> AllocateEntryBuffer(std::uint64_t bytes) const;
    bool Fail(const char16_t* text);
    void Release();

    GzipFile gzipFile_;
    // The open ZIP archive read through its window, and where its central directory is: the bytes
    // in front of the archive proper (offsets in the directory are relative to them), the first
    // record, and the entry count of the end record.
    std::unique_ptr<ZipInput> zipInput_;
    std::uint64_t zipBytesBefore_ = 0;
    std::uint64_t zipDirectoryOffset_ = 0;
    std::uint64_t zipDeclaredEntries_ = 0;
    std::unique_ptr<std::uint8_t[]> buffer_;
    std::uint32_t bufferLength_ = 0;
    std::u16string lastError_;
    ArchiveType type_ = ArchiveType::None;

    std::int64_t zipLimit_ = -1;  // how many entries are handed out; -1 until first needed

    // The directory index for GetEntry: every entry's local header, and the entries with a local
    // header ordered by its offset, with the furthest any of the first k can reach.
    std::vector<ZipEntry> zipEntries_;
    std::vector<std::uint32_t> headerOrder_;
    std::vector<std::uint64_t> headerStarts_;
    std::vector<std::uint64_t> headerReach_;
    bool directoryRead_ = false;
    std::uint64_t entryMemoryLimit_ = UINT64_MAX;

    // Extraction of ZIP entries: the entry checked last and the buffers kept for the next one.
    ZipPlan plan_;
    std::size_t chunkSize_ = kDefaultExtractChunk;
    std::unique_ptr<std::uint8_t[]> readBuffer_;
    std::size_t readCapacity_ = 0;
    std::unique_ptr<std::uint8_t[]> inflateBuffer_;
    std::size_t inflateCapacity_ = 0;
    std::unique_ptr<Inflater> inflater_;
    std::uint64_t lastPeak_ = 0;
};

}  // namespace archive
