#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "archive/gzip_file.h"
#include "platform/file.h"

namespace archive {

class ZipFileFunctions;
class ZipInput;

enum class ArchiveType { None = 0, Zip = 1, Gzip = 2, Tar = 3 };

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
    bool GetEntry(int index, const std::uint8_t** data, std::uint32_t* size, int* isFile, std::u16string* name);

    // Releases the document and clears LastError(); Type() stays as it was.
    void Close();

    const std::u16string& LastError() const { return lastError_; }
    ArchiveType Type() const { return type_; }

    // The largest buffer GetEntry allocates for a ZIP entry (its uncompressed size + 10 bytes); a
    // larger one fails as an allocation that cannot be made does. By default only the memory the
    // system gives limits it.
    void SetEntryMemoryLimit(std::uint64_t bytes) { entryMemoryLimit_ = bytes; }

private:
    // What the directory index keeps for one ZIP entry, built on the first GetEntry.
    struct ZipEntry {
        std::uint64_t directoryPosition = 0;       // minizip's pos_in_zip_directory of the record
        std::optional<std::uint64_t> localHeader;  // file offset of the local header, if readable
        std::uint64_t compressedSize = 0;
        std::uint32_t crc = 0;
        std::uint16_t nameLength = 0;
        std::uint16_t extraLength = 0;
        std::int32_t localHeaderLength = -1;  // 30 + local name and extra lengths, once read
    };
    struct ZipEntryDetails;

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
    bool GoToZipEntry(int index);
    void ReadDirectory();
    void BuildDirectoryIndex();
    bool LoadZipEntry(int index, ZipEntryDetails* details);
    bool OverlapsOtherEntry(std::size_t index, std::uint64_t headerStart, std::uint64_t dataEnd);
    std::int32_t LocalHeaderLength(ZipEntry* entry);
    // Throws std::bad_alloc when the buffer cannot be had.
    std::unique_ptr<std::uint8_t[]> AllocateEntryBuffer(std::uint64_t bytes) const;
    bool Fail(const char16_t* text);
    void Release();

    GzipFile gzipFile_;
    std::unique_ptr<ZipFileFunctions> zipFunctions_;
    void* zipHandle_ = nullptr;  // minizip's unzFile
    std::unique_ptr<std::uint8_t[]> buffer_;
    std::uint32_t bufferLength_ = 0;
    std::u16string lastError_;
    ArchiveType type_ = ArchiveType::None;

    // minizip's walk of the central directory, step by step as the entries are asked for: the record
    // position of every entry met so far, so that a later request goes straight to its record.
    std::vector<std::uint64_t> zipPositions_;
    int zipCurrent_ = -1;         // the entry minizip stands on; -1 when not known
    bool zipWalkEnded_ = false;   // no record after the last of zipPositions_ can be read
    std::int64_t zipLimit_ = -1;  // how many entries are handed out; -1 until first needed

    // The directory index for GetEntry: every entry's local header, and the entries with a local
    // header ordered by its offset, with the furthest any of the first k can reach.
    std::vector<ZipEntry> zipEntries_;
    std::vector<std::uint32_t> headerOrder_;
    std::vector<std::uint64_t> headerStarts_;
    std::vector<std::uint64_t> headerReach_;
    bool directoryRead_ = false;
    std::unique_ptr<char[]> nameBuffer_;  // minizip writes raw entry names here
    std::uint64_t entryMemoryLimit_ = UINT64_MAX;
};

}  // namespace archive
