#include "archive/archive_reader.h"

#include <zlib.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <limits>
#include <new>
#include <utility>

#include "archive/crc32.h"
#include "archive/tar.h"
#include "archive/zip_file_functions.h"
#include "platform/remove_file.h"
#include "platform/text.h"
#include "platform/utf.h"

namespace archive {
namespace {

constexpr char16_t kTextNotDetermined[] = u"Could not determine archive type !";
constexpr char16_t kTextNoData[] = u"Could not read data from archive !";
constexpr char16_t kTextNotOpened[] = u"Archive not opened";
constexpr char16_t kTextNoFiles[] = u"Could not get files from the archive !";
constexpr char16_t kTextInfoNotOpened[] = u"Archive not opened via zipfldr.dll";
constexpr char16_t kTextNoItem[] = u"zipfldr.dll _GetZipItem";
constexpr char16_t kTextNoEntry[] = u"Could not get file at position xxx from the archive!";
constexpr char16_t kTextExtractFailed[] = u"Could not read file at the position in archive (zipfldr.dll)!";
constexpr char16_t kTextStreamFailed[] = u"Could not read data from archive (zipfldr.dll)!";
constexpr char16_t kTextInvalidPosition[] = u"Invalid file position (zipfldr.dll)!";
constexpr char16_t kTextImpossibleSize[] = u"Entry size is impossible for its compressed data";
constexpr char16_t kTextPastEnd[] = u"Entry data runs past the end of the archive";
constexpr char16_t kTextOverlap[] = u"Entry data overlaps another entry";
constexpr char16_t kTextNoMemory[] = u"Not enough memory for the entry";
constexpr char16_t kTextShort[] = u"Entry data is shorter than its declared size";
constexpr char16_t kTextChecksum[] = u"Entry data does not match its checksum";
constexpr char16_t kTextUnsupported[] = u"Entry is encrypted or uses an unknown compression method";
constexpr char16_t kTextCorrupt[] = u"Entry data cannot be decompressed";
constexpr char16_t kTextUnknownName[] = u"unknown";

// The entry buffer holds the data, a terminating zero byte and a little slack.
constexpr std::uint64_t kEntrySlack = 10;
constexpr std::uint64_t kLocalHeaderSize = 30;
constexpr std::uint64_t kCentralHeaderSize = 46;
// The largest local header: fixed part, then name and extra field of up to 65535 bytes each.
constexpr std::uint64_t kMaxLocalHeaderSize = kLocalHeaderSize + 2 * 0xFFFF;
// Deflate cannot expand by more than 1032:1 (a run of 258 bytes costs at least 2 bits), plus a
// little for the block headers of a tiny stream.
constexpr std::uint64_t kDeflateMaxRatio = 1032;
constexpr std::uint64_t kDeflateSlack = 1024;
// The smallest piece an extraction reads and hands on.
constexpr std::size_t kMinExtractChunk = 64u << 10;
// The reader hands out at most this many entries (some 70 bytes each in the directory index),
// whatever the end record claims.
constexpr std::uint64_t kMaxDirectoryEntries = 1u << 20;
constexpr std::uint32_t kMaxU32 = 0xFFFFFFFFu;
constexpr std::uint32_t kFlagEncrypted = 1u << 0;
constexpr std::uint32_t kFlagUtf8 = 1u << 11;
constexpr std::uint32_t kMethodStored = 0;
constexpr std::uint32_t kMethodDeflated = 8;

std::uint16_t Le16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }

std::uint32_t Le32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

std::uint64_t Le64(const std::uint8_t* p) {
    return static_cast<std::uint64_t>(Le32(p)) | (static_cast<std::uint64_t>(Le32(p + 4)) << 32);
}

// Where minizip's searches for the end records find their signatures: each reads the last 64 KiB of
// the file backwards in chunks and takes the first match, which is the match at the highest position
// from size - 0xFFFF to size - 4. Both are found here in one pass over those bytes; 0 stands for
// none (minizip takes a match at 0 for none, too).
struct EndSignatures {
    std::uint64_t locator = 0;  // ZIP64 end-of-central-directory locator
    std::uint64_t end = 0;      // end-of-central-directory record
};

constexpr std::uint32_t kLocatorSignature = 0x07064B50;
constexpr std::uint32_t kEndSignature = 0x06054B50;
constexpr std::uint32_t kEnd64Signature = 0x06064B50;
constexpr std::uint32_t kCentralSignature = 0x02014B50;
constexpr std::uint32_t kLocalSignature = 0x04034B50;

// The highest position in bytes[0, length - 4] where the signature starts, or -1. Eight bytes at a
// time, looking closer only at words that hold the signature's first byte 0x50 (the test may also
// pass for some words without one, never fail for one with it).
std::int64_t HighestSignature(const std::uint8_t* bytes, std::size_t length, std::uint32_t signature) {
    if (length < 4) return -1;
    const auto at = [&](std::size_t i) { return bytes[i] == 0x50 && Le32(bytes + i) == signature; };
    std::size_t i = length - 3;
    while (i % 8 != 0) {
        if (at(--i)) return static_cast<std::int64_t>(i);
    }
    constexpr std::uint64_t kOnes = 0x0101010101010101u;
    constexpr std::uint64_t kHighBits = 0x8080808080808080u;
    while (i >= 8) {
        i -= 8;
        std::uint64_t word = 0;
        std::memcpy(&word, bytes + i, sizeof word);
        const std::uint64_t x = word ^ (kOnes * 0x50);
        if (((x - kOnes) & ~x & kHighBits) == 0) continue;
        for (std::size_t j = i + 8; j-- > i;) {
            if (at(j)) return static_cast<std::int64_t>(j);
        }
    }
    return -1;
}

// The end records where minizip's searches find them: the highest end-record signature and the
// highest ZIP64-locator signature from size - 0xFFFF to size - 4. The last 4 KiB are read first:
// when they hold the end record, both are taken from them (a locator signature further back, which
// minizip would take, is not looked for: the format puts the locator right before the end record);
// otherwise the whole 64 KiB are searched. 0 stands for none (minizip takes a match at 0 for none,
// too).
EndSignatures FindEndSignatures(ZipInput& input) {
    constexpr std::uint64_t kTail = 4096;
    EndSignatures found;
    const std::uint64_t size = input.Size();
    const std::uint64_t maxBack = std::min<std::uint64_t>(0xFFFF, size);
    if (maxBack <= 4) return found;
    std::unique_ptr<std::uint8_t[]> copy;
    for (const std::uint64_t back : {std::min(maxBack, kTail), maxBack}) {
        const std::uint64_t start = size - back;
        const auto length = static_cast<std::size_t>(back);
        // Searched in place in the read window, which a read of the first byte fills with the end
        // of the file.
        const std::uint8_t* bytes = input.WindowBytes(start, length);
        std::uint8_t first = 0;
        if (bytes == nullptr && input.ReadAt(start, &first, 1)) bytes = input.WindowBytes(start, length);
        if (bytes == nullptr) {
            copy = std::make_unique_for_overwrite<std::uint8_t[]>(length);
            if (!input.ReadAt(start, copy.get(), length)) return found;
            bytes = copy.get();
        }
        const std::int64_t end = HighestSignature(bytes, length, kEndSignature);
        const std::int64_t locator = HighestSignature(bytes, length, kLocatorSignature);
        found.end = end >= 0 ? start + static_cast<std::uint64_t>(end) : 0;
        found.locator = locator >= 0 ? start + static_cast<std::uint64_t>(locator) : 0;
        if (end >= 0 || back == maxBack) break;
    }
    return found;
}

// Where the central directory is, as minizip's unzOpen computes it.
struct DirectoryPlace {
    // The number of bytes in front of the archive proper (a self-extractor's stub whose offsets
    // were not adjusted): every offset in the central directory is relative to it.
    std::uint64_t bytesBefore = 0;
    std::uint64_t offset = 0;  // the first record, relative to bytesBefore
    std::uint64_t entries = 0;  // the entry count of the end record
};

// Repeats minizip's unzOpen on the end records: nothing where unzOpen fails (no end record, a read
// past the end of the file, more than one disk, two different entry counts, a directory that would
// end after the end record).
std::optional<DirectoryPlace> FindDirectory(ZipInput& input) {
    const EndSignatures signatures = FindEndSignatures(input);
    std::uint64_t centralPosition = 0;
    std::uint64_t directorySize = 0;
    std::uint64_t directoryOffset = 0;
    if (signatures.locator != 0) {
        std::uint8_t record[20];
        if (input.ReadAt(signatures.locator, record, sizeof record) && Le32(record + 4) == 0 &&
            Le32(record + 16) == 1) {
            const std::uint64_t end64 = Le64(record + 8);
            std::uint8_t signature[4];
            if (input.ReadAt(end64, signature, sizeof signature) && Le32(signature) == kEnd64Signature) {
                centralPosition = end64;
            }
        }
    }
    std::uint64_t entries = 0;
    if (centralPosition != 0) {
        std::uint8_t record[56];
        if (!input.ReadAt(centralPosition, record, sizeof record)) return std::nullopt;
        // This disk, the disk of the directory, the entries on this disk and in all.
        if (Le32(record + 16) != 0 || Le32(record + 20) != 0 || Le64(record + 24) != Le64(record + 32)) {
            return std::nullopt;
        }
        entries = Le64(record + 24);
        directorySize = Le64(record + 40);
        directoryOffset = Le64(record + 48);
    } else {
        centralPosition = signatures.end;
        if (centralPosition == 0) return std::nullopt;
        std::uint8_t record[22];
        if (!input.ReadAt(centralPosition, record, sizeof record)) return std::nullopt;
        if (Le16(record + 4) != 0 || Le16(record + 6) != 0 || Le16(record + 8) != Le16(record + 10)) {
            return std::nullopt;
        }
        entries = Le16(record + 8);
        directorySize = Le32(record + 12);
        directoryOffset = Le32(record + 16);
    }
    // Unsigned arithmetic wraps exactly as minizip's does.
    if (centralPosition < directoryOffset + directorySize) return std::nullopt;
    return DirectoryPlace{centralPosition - (directoryOffset + directorySize), directoryOffset, entries};
}

// One central record as minizip's walk reads it (unzGoToNextFile, which reads no name, extra field
// or comment into a buffer).
struct CentralRecord {
    std::uint8_t fixed[kCentralHeaderSize];
    std::uint64_t compressedSize = 0;
    std::uint64_t uncompressedSize = 0;
    std::uint64_t localOffset = 0;  // as minizip reads it, ZIP64 block included
    std::uint16_t nameLength = 0;
    std::uint16_t extraLength = 0;
    std::uint16_t commentLength = 0;
};

// Reads the record at file offset `at` with minizip's rules: false where minizip's walk fails there
// (a read past the end of the file, a wrong signature). minizip reads the ZIP64 values at its own
// cursor, which does not skip the rest of a 0x0001 block: that is repeated, since it decides
// whether minizip reads past the end of the file.
bool ReadCentralRecord(ZipInput& input, std::uint64_t at, CentralRecord* record) {
    if (!input.ReadAt(at, record->fixed, kCentralHeaderSize) || Le32(record->fixed) != kCentralSignature) {
        return false;
    }
    const std::uint8_t* fixed = record->fixed;
    record->compressedSize = Le32(fixed + 20);
    record->uncompressedSize = Le32(fixed + 24);
    record->nameLength = Le16(fixed + 28);
    record->extraLength = Le16(fixed + 30);
    record->commentLength = Le16(fixed + 32);
    record->localOffset = Le32(fixed + 42);
    std::uint64_t cursor = at + kCentralHeaderSize + record->nameLength;
    std::uint32_t accounted = 0;
    while (accounted < record->extraLength) {
        std::uint8_t block[4];
        if (!input.ReadAt(cursor, block, sizeof block)) return false;
        cursor += sizeof block;
        const std::uint16_t id = Le16(block);
        const std::uint16_t length = Le16(block + 2);
        if (id == 0x0001) {
            std::uint64_t* fields[] = {&record->uncompressedSize, &record->compressedSize, &record->localOffset};
            for (std::uint64_t* field : fields) {
                if (*field != kMaxU32) continue;
                std::uint8_t value[8];
                if (!input.ReadAt(cursor, value, sizeof value)) return false;
                cursor += sizeof value;
                *field = Le64(value);
            }
            // The disk number is read as 16 bits and can never hold 0xFFFFFFFF.
        } else {
            cursor += length;
        }
        accounted += 4 + std::uint32_t{length};
    }
    return true;
}

// The local-header offset the reader trusts for an entry, from its central record: the 32-bit field,
// or the value of the first ZIP64 block when that field holds 0xFFFFFFFF. Nothing when the block is
// missing or too short.
std::optional<std::uint64_t> LocalHeaderOffset(ZipInput& input, std::uint64_t recordOffset,
                                               const CentralRecord& record) {
    const std::uint32_t offset32 = Le32(record.fixed + 42);
    if (offset32 != kMaxU32) return offset32;
    // ZIP64: the 64-bit values follow in the 0x0001 extra block, each present only when its 32-bit
    // field holds 0xFFFFFFFF.
    std::string extra(record.extraLength, '\0');
    if (!input.ReadAt(recordOffset + kCentralHeaderSize + record.nameLength, extra.data(), extra.size())) {
        return std::nullopt;
    }
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(extra.data());
    std::size_t at = 0;
    while (at + 4 <= extra.size()) {
        const std::uint16_t id = Le16(bytes + at);
        const std::uint16_t length = Le16(bytes + at + 2);
        if (id == 0x0001) {
            std::size_t field = at + 4;
            if (Le32(record.fixed + 24) == kMaxU32) field += 8;
            if (Le32(record.fixed + 20) == kMaxU32) field += 8;
            if (field + 8 > extra.size()) return std::nullopt;
            return Le64(bytes + field);
        }
        at += 4 + std::size_t{length};
    }
    return std::nullopt;
}

// The whole name, up to its first zero byte, written into *name: the name field holds at most 65535
// bytes, which never give more UTF-16 units.
void DecodeName(std::string_view raw, bool utf8, std::u16string* name) {
    const std::size_t zero = raw.find('\0');
    if (zero != std::string_view::npos) raw = raw.substr(0, zero);
    // ASCII reads the same in UTF-8 and in every ANSI code page: widen it in place, no conversion.
    if (std::all_of(raw.begin(), raw.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
        name->resize(raw.size());
        std::copy(raw.begin(), raw.end(), name->begin());
        return;
    }
    *name = utf8 ? platform::Utf8ToUtf16(raw) : platform::AnsiToWide(raw);
}

// Whether the declared uncompressed size can come out of the compressed size by the method.
bool SizesPossible(std::uint32_t method, std::uint64_t compressed, std::uint64_t uncompressed) {
    if (method == kMethodStored) return compressed == uncompressed;
    if (compressed > (UINT64_MAX - kDeflateSlack) / kDeflateMaxRatio) return true;
    return uncompressed <= compressed * kDeflateMaxRatio + kDeflateSlack;
}

// A raw inflate stream kept from one entry to the next.
class RawInflate {
public:
    RawInflate() = default;
    ~RawInflate() {
        if (ready_) inflateEnd(&stream_);
    }
    RawInflate(const RawInflate&) = delete;
    RawInflate& operator=(const RawInflate&) = delete;

    // The stream, ready for a new entry; null when zlib has no memory for it.
    z_stream* Start() {
        if (ready_) return inflateReset(&stream_) == Z_OK ? &stream_ : nullptr;
        stream_ = z_stream{};
        if (inflateInit2(&stream_, -MAX_WBITS) != Z_OK) return nullptr;
        ready_ = true;
        return &stream_;
    }

private:
    z_stream stream_{};
    bool ready_ = false;
};

// Collects an entry into GetEntry's buffer.
class MemorySink final : public EntrySink {
public:
    MemorySink(std::uint8_t* buffer, std::uint64_t capacity) : buffer_(buffer), capacity_(capacity) {}
    bool Write(const std::uint8_t* data, std::size_t length) override {
        if (length > capacity_ - used_) return false;
        std::memcpy(buffer_ + used_, data, length);
        used_ += length;
        return true;
    }

private:
    std::uint8_t* buffer_;
    std::uint64_t capacity_;
    std::uint64_t used_ = 0;
};

// Writes an entry into an open file; remembers whether the file refused bytes.
class FileSink final : public EntrySink {
public:
    explicit FileSink(platform::OutputFile& file) : file_(file) {}
    bool Write(const std::uint8_t* data, std::size_t length) override {
        while (length > 0) {
            const std::int64_t written = file_.Write(data, length);
            if (written <= 0) {
                failed = true;
                return false;
            }
            data += written;
            length -= static_cast<std::size_t>(written);
        }
        return true;
    }
    bool failed = false;

private:
    platform::OutputFile& file_;
};

}  // namespace

struct ArchiveReader::Inflater : RawInflate {};

ArchiveReader::ArchiveReader() = default;

ArchiveReader::~ArchiveReader() { Close(); }

bool ArchiveReader::Fail(const char16_t* text) {
    try {
        lastError_ = text;
    } catch (...) {
        lastError_.clear();
    }
    return false;
}

void ArchiveReader::Release() {
    zipInput_.reset();
    zipBytesBefore_ = 0;
    zipDirectoryOffset_ = 0;
    zipDeclaredEntries_ = 0;
    if (gzipFile_.IsOpen()) gzipFile_.Close();
    buffer_.reset();
    bufferLength_ = 0;
    zipLimit_ = -1;
    zipEntries_.clear();
    headerOrder_.clear();
    headerStarts_.clear();
    headerReach_.clear();
    directoryRead_ = false;
    plan_ = ZipPlan();
}

void ArchiveReader::Close() {
    Release();
    lastError_.clear();
}

bool ArchiveReader::Open(std::u16string_view path) { return Open(path, nullptr); }

bool ArchiveReader::Open(std::u16string_view path, std::unique_ptr<platform::InputFile> file) {
    try {
        return OpenImpl(path, std::move(file));
    } catch (...) {
        Release();
        return Fail(kTextNoData);
    }
}

bool ArchiveReader::OpenImpl(std::u16string_view path, std::unique_ptr<platform::InputFile> file) {
    Release();
    // A ZIP archive is what minizip's unzOpen accepts: its end records are read here the way it
    // reads them, and its walk of the central directory is repeated by the directory index.
    std::unique_ptr<ZipInput> input = file ? ZipInput::Adopt(std::move(file)) : ZipInput::Open(path);
    if (input) {
        // The window goes where it is asked for: to the end of the file, then to the directory.
        input->SetWindowAtTheEnd(false);
        if (const std::optional<DirectoryPlace> place = FindDirectory(*input)) {
            zipInput_ = std::move(input);
            zipBytesBefore_ = place->bytesBefore;
            zipDirectoryOffset_ = place->offset;
            zipDeclaredEntries_ = place->entries;
            type_ = ArchiveType::Zip;
            return true;
        }
        input.reset();  // no ZIP archive: the file is closed
    }
    if (!gzipFile_.Open(path, 2)) return Fail(kTextNotDetermined);
    if (!ReadWholeStream()) {
        gzipFile_.Close();
        return Fail(kTextNoData);
    }
    type_ = bufferLength_ >= kTarBlockSize && TarHeaderValid(buffer_.get()) ? ArchiveType::Tar : ArchiveType::Gzip;
    return true;
}

bool ArchiveReader::ReadWholeStream() {
    if (buffer_) return true;
    bufferLength_ = 0;
    if (!gzipFile_.IsOpen() || !gzipFile_.ReadAll(&buffer_, &bufferLength_) || !buffer_) {
        buffer_.reset();
        bufferLength_ = 0;
        return false;
    }
    return true;
}

std::uint64_t ArchiveReader::ZipEntryCount(std::uint64_t declared) const {
    // A central record takes at least 46 bytes: a count beyond what the file can hold is made up.
    const ZipInput* input = zipInput_.get();
    const std::uint64_t fits = input != nullptr ? input->Size() / kCentralHeaderSize : 0;
    return std::min<std::uint64_t>({declared, fits, static_cast<std::uint64_t>(INT_MAX)});
}

int ArchiveReader::GetEntryCount() {
    try {
        return GetEntryCountImpl();
    } catch (...) {
        Fail(kTextNoFiles);
        return -1;
    }
}

int ArchiveReader::GetEntryCountImpl() {
    switch (type_) {
        case ArchiveType::None:
            Fail(kTextNotOpened);
            return -1;
        case ArchiveType::Zip: {
            if (!zipInput_) return -1;
            return static_cast<int>(ZipEntryCount(zipDeclaredEntries_));
        }
        case ArchiveType::Gzip:
            return 1;
        case ArchiveType::Tar:
            if (!ReadWholeStream()) {
                Fail(kTextNoData);
                return -1;
            }
            return static_cast<int>(std::min<std::uint32_t>(TarCount(buffer_.get(), bufferLength_), INT_MAX));
    }
    return -1;
}

std::uint64_t ArchiveReader::ZipEntryLimit() {
    if (zipLimit_ < 0) {
        zipLimit_ = static_cast<std::int64_t>(std::min(ZipEntryCount(zipDeclaredEntries_), kMaxDirectoryEntries));
    }
    return static_cast<std::uint64_t>(zipLimit_);
}

// The directory index for GetEntry, in one pass over the central records (mostly still in the read
// window): each entry's local header, compressed size and record fields, then the entries ordered by
// their local headers for the overlap test.
void ArchiveReader::ReadDirectory() {
    if (directoryRead_) return;
    try {
        BuildDirectoryIndex();
    } catch (...) {
        // Half an index would hide entries from the overlap test: none is kept, and the next
        // GetEntry tries again.
        zipEntries_.clear();
        headerOrder_.clear();
        headerStarts_.clear();
        headerReach_.clear();
        throw;
    }
    directoryRead_ = true;
}

void ArchiveReader::BuildDirectoryIndex() {
    zipEntries_.clear();
    headerOrder_.clear();
    headerStarts_.clear();
    headerReach_.clear();
    ZipInput* input = zipInput_.get();
    if (input == nullptr) return;
    const std::uint64_t limit = ZipEntryLimit();
    if (limit == 0) return;
    const DirectoryPlace place{zipBytesBefore_, zipDirectoryOffset_, zipDeclaredEntries_};
    zipEntries_.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(limit, 4096)));
    // The records where minizip's walk finds them: the next one right after the name, extra field
    // and comment of this one, until the count of the end record or a record that cannot be read.
    std::uint64_t position = place.offset;
    CentralRecord record;
    for (std::uint64_t i = 0; i < limit; ++i) {
        const std::uint64_t at = position + place.bytesBefore;
        if (!ReadCentralRecord(*input, at, &record)) break;
        ZipEntry entry;
        entry.recordOffset = at;
        entry.compressedSize = record.compressedSize;
        entry.uncompressedSize = record.uncompressedSize;
        entry.crc = Le32(record.fixed + 16);
        entry.flags = Le16(record.fixed + 8);
        entry.method = Le16(record.fixed + 10);
        entry.nameLength = record.nameLength;
        entry.extraLength = record.extraLength;
        if (const std::optional<std::uint64_t> offset = LocalHeaderOffset(*input, at, record)) {
            entry.localHeader = *offset + place.bytesBefore;
        }
        zipEntries_.push_back(entry);
        if (place.entries != 0xFFFF && i + 1 == place.entries) break;
        position += kCentralHeaderSize + record.nameLength + record.extraLength + record.commentLength;
    }

    for (std::size_t i = 0; i < zipEntries_.size(); ++i) {
        if (zipEntries_[i].localHeader) headerOrder_.push_back(static_cast<std::uint32_t>(i));
    }
    std::sort(headerOrder_.begin(), headerOrder_.end(), [this](std::uint32_t a, std::uint32_t b) {
        return std::pair(*zipEntries_[a].localHeader, a) < std::pair(*zipEntries_[b].localHeader, b);
    });
    headerStarts_.reserve(headerOrder_.size());
    headerReach_.reserve(headerOrder_.size());
    std::uint64_t reach = 0;
    for (const std::uint32_t i : headerOrder_) {
        const ZipEntry& entry = zipEntries_[i];
        headerStarts_.push_back(*entry.localHeader);
        // The furthest the entry's data can end (its header is at most kMaxLocalHeaderSize long),
        // held at UINT64_MAX where the sum would wrap.
        std::uint64_t end = *entry.localHeader;
        end = end > UINT64_MAX - kMaxLocalHeaderSize ? UINT64_MAX : end + kMaxLocalHeaderSize;
        end = entry.compressedSize > UINT64_MAX - end ? UINT64_MAX : end + entry.compressedSize;
        reach = std::max(reach, end);
        headerReach_.push_back(reach);
    }
}

bool ArchiveReader::GetEntryInfo(int index, std::uint32_t* size, std::u16string* name, std::uint32_t* crc) {
    try {
        switch (type_) {
            case ArchiveType::None:
                return Fail(kTextInfoNotOpened);
            case ArchiveType::Zip:
                return GetZipEntryInfo(index, size, name, crc);
            case ArchiveType::Gzip:
            case ArchiveType::Tar: {
                const std::uint8_t* data = nullptr;
                std::uint32_t length = 0;
                int isFile = 0;
                std::u16string entryName;
                if (!GetStreamEntry(index, &data, &length, &isFile, &entryName, StreamUse::kInfo)) return false;
                if (size != nullptr) *size = length;
                if (name != nullptr) *name = std::move(entryName);
                // A tar entry cut off by the end of the stream has no data to sum.
                if (crc != nullptr) *crc = data != nullptr ? static_cast<std::uint32_t>(::crc32(0L, data, length)) : 0;
                return true;
            }
        }
    } catch (...) {
        return Fail(kTextNoItem);
    }
    return false;
}

bool ArchiveReader::GetZipEntryInfo(int index, std::uint32_t* size, std::u16string* name, std::uint32_t* crc) {
    if (!zipInput_) return false;
    ReadDirectory();
    if (index < 0 || static_cast<std::size_t>(index) >= zipEntries_.size()) return Fail(kTextNoItem);
    const ZipEntry& entry = zipEntries_[static_cast<std::size_t>(index)];
    // The name is read before anything is handed out: a record whose name runs past the end of the
    // file is not listed.
    if (name != nullptr) {
        if (!ZipEntryName(entry, name)) return Fail(kTextNoItem);
    } else {
        std::u16string ignored;
        if (!ZipEntryName(entry, &ignored)) return Fail(kTextNoItem);
    }
    if (size != nullptr) *size = static_cast<std::uint32_t>(std::min<std::uint64_t>(entry.uncompressedSize, kMaxU32));
    if (crc != nullptr) *crc = entry.crc;
    return true;
}

bool ArchiveReader::GetEntry(int index, const std::uint8_t** data, std::uint32_t* size, int* isFile,
                             std::u16string* name) {
    try {
        switch (type_) {
            case ArchiveType::None:
                return Fail(kTextNotOpened);
            case ArchiveType::Zip:
                return GetZipEntry(index, data, size, isFile, name);
            case ArchiveType::Gzip:
            case ArchiveType::Tar:
                return GetStreamEntry(index, data, size, isFile, name, StreamUse::kData);
        }
    } catch (const std::bad_alloc&) {
        return Fail(kTextNoMemory);
    } catch (...) {
        return Fail(kTextExtractFailed);
    }
    return false;
}

bool ArchiveReader::ExtractEntry(int index, EntrySink& sink) {
    try {
        switch (type_) {
            case ArchiveType::None:
                return Fail(kTextNotOpened);
            case ArchiveType::Zip:
                if (plan_.index != index && !PrepareZipEntry(index)) return false;
                return StreamZipEntry(sink);
            case ArchiveType::Gzip:
            case ArchiveType::Tar: {
                const std::uint8_t* data = nullptr;
                std::uint32_t size = 0;
                int isFile = 0;
                if (!GetStreamEntry(index, &data, &size, &isFile, nullptr, StreamUse::kData)) return false;
                return StreamBufferedEntry(data, size, sink);
            }
        }
    } catch (const std::bad_alloc&) {
        return Fail(kTextNoMemory);
    } catch (...) {
        return Fail(kTextExtractFailed);
    }
    return false;
}

ExtractStatus ArchiveReader::ExtractTo(int index, std::u16string_view path, platform::CreateMode mode) {
    try {
        // Every check that can be made before a byte is written is made before the file exists.
        const std::uint8_t* streamData = nullptr;
        std::uint32_t streamSize = 0;
        switch (type_) {
            case ArchiveType::None:
                Fail(kTextNotOpened);
                return ExtractStatus::kReadFailed;
            case ArchiveType::Zip:
                if (plan_.index != index && !PrepareZipEntry(index)) return ExtractStatus::kReadFailed;
                break;
            case ArchiveType::Gzip:
            case ArchiveType::Tar: {
                int isFile = 0;
                if (!GetStreamEntry(index, &streamData, &streamSize, &isFile, nullptr, StreamUse::kData)) {
                    return ExtractStatus::kReadFailed;
                }
                break;
            }
        }
        platform::CreateStatus created = platform::CreateStatus::kFailed;
        std::unique_ptr<platform::OutputFile> file = platform::CreateOutputFile(path, mode, &created);
        if (!file) {
            // Some systems answer "access denied" rather than "exists" for a folder of that name.
            if (created == platform::CreateStatus::kExists ||
                (mode == platform::CreateMode::kNew && platform::PathExists(path))) {
                return ExtractStatus::kExists;
            }
            return ExtractStatus::kCreateFailed;
        }
        FileSink sink(*file);
        bool extracted = false;
        try {
            extracted =
                type_ == ArchiveType::Zip ? StreamZipEntry(sink) : StreamBufferedEntry(streamData, streamSize, sink);
        } catch (const std::bad_alloc&) {
            Fail(kTextNoMemory);
        } catch (...) {
            Fail(kTextExtractFailed);
        }
        const bool closed = file->Close();
        if (extracted && closed) return ExtractStatus::kWritten;
        file.reset();
        platform::RemoveFile(path);
        return sink.failed || (extracted && !closed) ? ExtractStatus::kWriteFailed : ExtractStatus::kReadFailed;
    } catch (const std::bad_alloc&) {
        Fail(kTextNoMemory);
    } catch (...) {
        Fail(kTextExtractFailed);
    }
    // Thrown before the file was created.
    plan_ = ZipPlan();
    return ExtractStatus::kReadFailed;
}

void ArchiveReader::SetExtractChunkSize(std::size_t bytes) {
    chunkSize_ = std::max(bytes, kMinExtractChunk);
    plan_ = ZipPlan();
    // Buffers of a larger chunk size are given back.
    readBuffer_.reset();
    readCapacity_ = 0;
    inflateBuffer_.reset();
    inflateCapacity_ = 0;
}

std::uint8_t* ArchiveReader::ReadBuffer(std::size_t bytes) {
    if (bytes > readCapacity_) {
        readBuffer_.reset();
        readCapacity_ = 0;
        readBuffer_ = std::make_unique_for_overwrite<std::uint8_t[]>(bytes);
        readCapacity_ = bytes;
    }
    return readBuffer_.get();
}

std::uint8_t* ArchiveReader::InflateBuffer(std::size_t bytes) {
    if (bytes > inflateCapacity_) {
        inflateBuffer_.reset();
        inflateCapacity_ = 0;
        inflateBuffer_ = std::make_unique_for_overwrite<std::uint8_t[]>(bytes);
        inflateCapacity_ = bytes;
    }
    return inflateBuffer_.get();
}

// The local header is read once per entry, with one small positioned read past the read window
// (which keeps the central directory); an entry read before has it already.
std::int32_t ArchiveReader::LocalHeaderLength(ZipEntry* entry) {
    if (entry->localHeaderLength >= 0 || !entry->localHeader) return entry->localHeaderLength;
    std::uint8_t header[kLocalHeaderSize];
    ZipInput* input = zipInput_.get();
    if (input != nullptr && input->ReadDirect(*entry->localHeader, header, sizeof header) == sizeof header &&
        Le32(header) == kLocalSignature) {
        entry->localHeaderLength = static_cast<std::int32_t>(kLocalHeaderSize + Le16(header + 26) + Le16(header + 28));
    }
    return entry->localHeaderLength;
}

// True when another entry's local header lies in [headerStart, dataEnd), starts at headerStart, or
// when this header lies inside another entry's data span: compressed data used twice is the mark of
// an overlapping zip bomb.
bool ArchiveReader::OverlapsOtherEntry(std::size_t index, std::uint64_t headerStart, std::uint64_t dataEnd) {
    const auto first = static_cast<std::size_t>(
        std::lower_bound(headerStarts_.begin(), headerStarts_.end(), headerStart) - headerStarts_.begin());
    // Headers from headerStart on: this entry's own is among them at most once.
    for (std::size_t k = first; k < headerStarts_.size() && headerStarts_[k] < dataEnd; ++k) {
        if (headerOrder_[k] != index) return true;
    }
    // Headers before it, nearest first, as long as one of them can still reach headerStart.
    for (std::size_t k = first; k-- > 0 && (headerReach_[k] > headerStart || headerReach_[k] == UINT64_MAX);) {
        ZipEntry& other = zipEntries_[headerOrder_[k]];
        const std::uint64_t distance = headerStart - *other.localHeader;
        // Only an entry that starts close enough before this header can reach it; its local
        // header tells where its data really ends.
        if (other.compressedSize < distance && distance - other.compressedSize >= kMaxLocalHeaderSize) continue;
        const std::int32_t headerLength = LocalHeaderLength(&other);
        if (headerLength < 0) continue;  // minizip cannot open that entry either
        if (other.compressedSize >= distance ||
            distance - other.compressedSize < static_cast<std::uint64_t>(headerLength)) {
            return true;
        }
    }
    return false;
}

std::unique_ptr<std::uint8_t[]> ArchiveReader::AllocateEntryBuffer(std::uint64_t bytes) const {
    // The limit stands for the memory available: above it the allocation fails as a real one would.
    if (bytes > entryMemoryLimit_ || bytes > std::numeric_limits<std::size_t>::max()) throw std::bad_alloc();
    return std::make_unique_for_overwrite<std::uint8_t[]>(static_cast<std::size_t>(bytes));
}

bool ArchiveReader::ZipEntryName(const ZipEntry& entry, std::u16string* name) {
    ZipInput* input = zipInput_.get();
    std::string raw(entry.nameLength, '\0');
    if (input == nullptr || !input->ReadAt(entry.recordOffset + kCentralHeaderSize, raw.data(), raw.size())) {
        return false;
    }
    DecodeName(raw, (entry.flags & kFlagUtf8) != 0, name);
    return true;
}

// Checks a ZIP entry the way minizip opens it (record, method, local header) and against the
// directory (sizes, place in the file, overlap), and reads its local header together with the
// first piece of its data in one positioned read. The entry's record, local header offset, sizes
// and CRC come from the directory index; minizip only walks the directory for GetEntryInfo.
bool ArchiveReader::PrepareZipEntry(int index) {
    plan_ = ZipPlan();
    if (!zipInput_) return false;
    // Built now, while the read window still holds the central directory (with the end of the file).
    ReadDirectory();
    if (index < 0 || static_cast<std::size_t>(index) >= zipEntries_.size()) return Fail(kTextNoEntry);
    ZipEntry& entry = zipEntries_[static_cast<std::size_t>(index)];
    // minizip without its decryption and bzip2 parts would hand out the raw bytes of such entries.
    if ((entry.flags & kFlagEncrypted) != 0 || (entry.method != kMethodStored && entry.method != kMethodDeflated)) {
        return Fail(kTextUnsupported);
    }
    if (!SizesPossible(entry.method, entry.compressedSize, entry.uncompressedSize)) return Fail(kTextImpossibleSize);
    ZipInput* input = zipInput_.get();
    if (input == nullptr || !entry.localHeader || *entry.localHeader >= input->Size()) {
        return Fail(kTextExtractFailed);
    }
    const std::uint64_t headerStart = *entry.localHeader;
    const std::uint64_t fileSize = input->Size();
    // The local header mostly has the central record's name and extra lengths; the data follows.
    std::uint64_t wanted = kLocalHeaderSize + entry.nameLength + entry.extraLength +
                           std::min<std::uint64_t>(entry.compressedSize, chunkSize_);
    wanted = std::min(wanted, fileSize - headerStart);
    std::uint8_t* bytes = ReadBuffer(static_cast<std::size_t>(wanted));
    // An entry near the end of a small document is mostly in the read window already, which
    // Open filled with the end of the file: those bytes are not read again.
    std::int64_t got = 0;
    if (const std::uint8_t* held = input->WindowBytes(headerStart, static_cast<std::size_t>(wanted))) {
        std::memcpy(bytes, held, static_cast<std::size_t>(wanted));
        got = static_cast<std::int64_t>(wanted);
    } else {
        got = input->ReadDirect(headerStart, bytes, static_cast<std::size_t>(wanted));
    }
    if (got < static_cast<std::int64_t>(kLocalHeaderSize)) return Fail(kTextExtractFailed);

    // What minizip's unzOpenCurrentFile accepts: the signature, the method and name length of the
    // central record, and its CRC and sizes unless a data descriptor follows the data.
    const std::uint16_t localFlags = Le16(bytes + 6);
    const bool descriptor = (localFlags & 0x0008) != 0;
    const std::uint32_t localCompressed = Le32(bytes + 18);
    const std::uint32_t localUncompressed = Le32(bytes + 22);
    if (Le32(bytes) != kLocalSignature || Le16(bytes + 8) != entry.method || Le16(bytes + 26) != entry.nameLength ||
        (!descriptor && Le32(bytes + 14) != entry.crc) ||
        (!descriptor && localCompressed != kMaxU32 && localCompressed != entry.compressedSize) ||
        (!descriptor && localUncompressed != kMaxU32 && localUncompressed != entry.uncompressedSize)) {
        return Fail(kTextExtractFailed);
    }
    const std::uint64_t headerLength = kLocalHeaderSize + Le16(bytes + 26) + Le16(bytes + 28);
    entry.localHeaderLength = static_cast<std::int32_t>(headerLength);
    const std::uint64_t dataStart = headerStart + headerLength;
    if (entry.compressedSize > fileSize || dataStart > fileSize - entry.compressedSize) return Fail(kTextPastEnd);
    if (OverlapsOtherEntry(static_cast<std::size_t>(index), headerStart, dataStart + entry.compressedSize)) {
        return Fail(kTextOverlap);
    }

    plan_.index = index;
    plan_.dataStart = dataStart;
    plan_.compressedSize = entry.compressedSize;
    plan_.uncompressedSize = entry.uncompressedSize;
    plan_.crc = entry.crc;
    plan_.method = entry.method;
    const auto read = static_cast<std::uint64_t>(got);
    plan_.bufferedFrom = static_cast<std::size_t>(std::min(headerLength, read));
    plan_.bufferedTo = static_cast<std::size_t>(std::min(headerLength + entry.compressedSize, read));
    return true;
}

// Hands the prepared entry on in pieces, reading the rest of its data in pieces of the chunk size,
// and checks its size and CRC at the end.
bool ArchiveReader::StreamZipEntry(EntrySink& sink) {
    const ZipPlan plan = std::exchange(plan_, ZipPlan());
    ZipInput* input = zipInput_.get();
    if (plan.index < 0 || input == nullptr) return Fail(kTextExtractFailed);
    std::uint64_t next = plan.dataStart + (plan.bufferedTo - plan.bufferedFrom);
    std::uint64_t compressedLeft = plan.compressedSize - (plan.bufferedTo - plan.bufferedFrom);
    const std::uint8_t* piece = readBuffer_.get() + plan.bufferedFrom;
    std::size_t pieceLength = plan.bufferedTo - plan.bufferedFrom;
    // The next piece of compressed data into the read buffer: its length, 0 when the file ended
    // early (it shrank), -1 on a read error.
    const auto readPiece = [&]() -> std::int64_t {
        const auto length = static_cast<std::size_t>(std::min<std::uint64_t>(compressedLeft, chunkSize_));
        std::uint8_t* buffer = ReadBuffer(length);
        const std::int64_t got = input->ReadDirect(next, buffer, length);
        if (got > 0) {
            next += static_cast<std::uint64_t>(got);
            compressedLeft -= static_cast<std::uint64_t>(got);
            piece = buffer;
            pieceLength = static_cast<std::size_t>(got);
        }
        return got;
    };

    std::uint32_t crc = 0;
    std::uint64_t produced = 0;
    if (plan.method == kMethodStored) {
        // Stored data is handed on from the read buffer as it is.
        for (;;) {
            if (pieceLength > 0) {
                crc = Crc32(crc, piece, pieceLength);
                produced += pieceLength;
                if (!sink.Write(piece, pieceLength)) return false;
                pieceLength = 0;
            }
            if (produced >= plan.uncompressedSize) break;
            const std::int64_t got = readPiece();
            if (got < 0) return Fail(kTextExtractFailed);
            if (got == 0) return Fail(kTextShort);
        }
    } else {
        if (!inflater_) inflater_ = std::make_unique<Inflater>();
        z_stream* stream = inflater_->Start();
        if (stream == nullptr) return Fail(kTextNoMemory);
        const auto outLength = static_cast<std::size_t>(std::min<std::uint64_t>(plan.uncompressedSize, chunkSize_));
        std::uint8_t* out = InflateBuffer(std::max<std::size_t>(outLength, 1));
        stream->next_in = const_cast<Bytef*>(piece);
        stream->avail_in = static_cast<uInt>(pieceLength);
        // The inflate buffer is filled whole before it is handed on: pieces of the chunk size,
        // and one piece for an entry that fits.
        std::size_t filled = 0;
        bool ended = false;
        while (produced < plan.uncompressedSize && !ended) {
            if (stream->avail_in == 0 && compressedLeft > 0) {
                const std::int64_t got = readPiece();
                if (got < 0) return Fail(kTextExtractFailed);
                if (got == 0) return Fail(kTextShort);
                stream->next_in = const_cast<Bytef*>(piece);
                stream->avail_in = static_cast<uInt>(pieceLength);
            }
            const std::size_t room =
                static_cast<std::size_t>(std::min<std::uint64_t>(plan.uncompressedSize - produced, outLength - filled));
            stream->next_out = out + filled;
            stream->avail_out = static_cast<uInt>(room);
            const int result = inflate(stream, Z_NO_FLUSH);
            const std::size_t made = room - stream->avail_out;
            filled += made;
            produced += made;
            if (result == Z_STREAM_END) {
                ended = true;
            } else if (result != Z_OK && result != Z_BUF_ERROR) {
                return Fail(kTextCorrupt);
            } else if (made == 0 && stream->avail_in == 0 && compressedLeft == 0) {
                ended = true;  // the compressed data is used up and gives nothing more: cut short
            }
            if (filled > 0 && (filled == outLength || produced == plan.uncompressedSize || ended)) {
                crc = Crc32(crc, out, filled);
                if (!sink.Write(out, filled)) return false;
                filled = 0;
            }
        }
    }
    lastPeak_ = readCapacity_ + inflateCapacity_;
    if (produced < plan.uncompressedSize) return Fail(kTextShort);
    if (crc != plan.crc) return Fail(kTextChecksum);
    return true;
}

// A gzip or tar entry, already in memory, handed on in pieces.
bool ArchiveReader::StreamBufferedEntry(const std::uint8_t* data, std::size_t size, EntrySink& sink) {
    while (size > 0) {
        const std::size_t piece = std::min(size, chunkSize_);
        if (!sink.Write(data, piece)) return false;
        data += piece;
        size -= piece;
    }
    return true;
}

bool ArchiveReader::GetZipEntry(int index, const std::uint8_t** data, std::uint32_t* size, int* isFile,
                                std::u16string* name) {
    if (!zipInput_) return false;
    buffer_.reset();  // the previous entry's bytes are no longer handed out
    if (!PrepareZipEntry(index)) return false;
    // Sizes are 64-bit here, so the slack cannot wrap a declared size of 0xFFFFFFFF around.
    const std::uint64_t length = plan_.uncompressedSize;
    if (length > kMaxU32 || length > kMaxEntryInMemory) {
        plan_ = ZipPlan();
        return Fail(kTextNoMemory);
    }
    std::unique_ptr<std::uint8_t[]> bytes;
    try {
        bytes = AllocateEntryBuffer(length + kEntrySlack);
    } catch (const std::bad_alloc&) {
        plan_ = ZipPlan();
        return Fail(kTextNoMemory);
    }
    MemorySink sink(bytes.get(), length);
    if (!StreamZipEntry(sink)) return false;
    lastPeak_ += length + kEntrySlack;
    std::memset(bytes.get() + length, 0, kEntrySlack);

    buffer_ = std::move(bytes);
    if (data != nullptr) *data = buffer_.get();
    if (size != nullptr) *size = static_cast<std::uint32_t>(length);
    if (isFile != nullptr) *isFile = 1;
    if (name != nullptr && !ZipEntryName(zipEntries_[static_cast<std::size_t>(index)], name)) {
        return Fail(kTextExtractFailed);
    }
    return true;
}

bool ArchiveReader::GetStreamEntry(int index, const std::uint8_t** data, std::uint32_t* size, int* isFile,
                                   std::u16string* name, StreamUse use) {
    if (!ReadWholeStream()) return Fail(kTextStreamFailed);
    if (type_ == ArchiveType::Gzip) {
        if (data != nullptr) *data = buffer_.get();
        if (size != nullptr) *size = bufferLength_;
        if (isFile != nullptr) *isFile = 1;
        if (name != nullptr) *name = kTextUnknownName;
        return true;
    }
    TarEntry entry;
    switch (TarFind(buffer_.get(), bufferLength_, index, &entry)) {
        case TarFindResult::kEarlierHeaderInvalid:
            return Fail(kTextInvalidPosition);
        case TarFindResult::kWantedHeaderInvalid:
            return false;  // no text: the caller's loop has simply reached the end
        case TarFindResult::kFound:
            break;
    }
    // Data cut off by the end of the stream is refused as a short ZIP entry is; the listing shows
    // the size the header declares.
    if (entry.truncated && use == StreamUse::kData) return Fail(kTextPastEnd);
    if (entry.truncated) entry.size = static_cast<std::uint32_t>(std::min<std::uint64_t>(entry.declaredSize, kMaxU32));
    if (data != nullptr) *data = entry.data;
    if (size != nullptr) *size = entry.size;
    if (isFile != nullptr) *isFile = entry.isFile ? 1 : 0;
    if (name != nullptr) *name = std::move(entry.name);
    return true;
}

}  // namespace archive
