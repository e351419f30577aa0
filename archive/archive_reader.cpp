#include "archive/archive_reader.h"

#include <unzip.h>
#include <zlib.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <limits>
#include <new>
#include <utility>

#include "archive/tar.h"
#include "archive/zip_file_functions.h"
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
// unzReadCurrentFile returns an int, so one request stays well below INT_MAX.
constexpr unsigned kReadChunk = 1u << 30;
// The reader hands out at most this many entries (some 70 bytes each in the directory index),
// whatever the end record claims.
constexpr std::uint64_t kMaxDirectoryEntries = 1u << 20;
// Room for this many record positions stays allocated between documents.
constexpr std::size_t kMaxKeptPositions = 1u << 16;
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

EndSignatures FindEndSignatures(ZipInput& input) {
    EndSignatures found;
    const std::uint64_t size = input.Size();
    const std::uint64_t maxBack = std::min<std::uint64_t>(0xFFFF, size);
    if (maxBack <= 4) return found;
    const std::uint64_t start = size - maxBack;
    const auto length = static_cast<std::size_t>(maxBack);
    // Copied from the read window when it still holds the end of the file, as after unzOpen.
    const auto bytes = std::make_unique_for_overwrite<std::uint8_t[]>(length);
    if (!input.ReadAt(start, bytes.get(), length)) return found;
    bool haveLocator = false;
    bool haveEnd = false;
    // True when both are found.
    const auto check = [&](std::size_t i) {
        if (bytes[i] != 0x50 || bytes[i + 1] != 0x4B) return false;
        const std::uint32_t signature = Le32(bytes.get() + i);
        if (!haveLocator && signature == kLocatorSignature) {
            haveLocator = true;
            found.locator = start + i;
        } else if (!haveEnd && signature == kEndSignature) {
            haveEnd = true;
            found.end = start + i;
        }
        return haveLocator && haveEnd;
    };
    // Positions length - 4 down to 0, highest first; below the first multiple of 8, eight bytes at a
    // time, looking closer only at words that hold a byte 0x50 (the test may also pass for some
    // words without one, never fail for one with it).
    std::size_t i = length - 3;
    while (i % 8 != 0) {
        if (check(--i)) return found;
    }
    constexpr std::uint64_t kOnes = 0x0101010101010101u;
    constexpr std::uint64_t kHighBits = 0x8080808080808080u;
    while (i >= 8) {
        i -= 8;
        std::uint64_t word = 0;
        std::memcpy(&word, bytes.get() + i, sizeof word);
        const std::uint64_t x = word ^ (kOnes * 0x50);
        if (((x - kOnes) & ~x & kHighBits) == 0) continue;
        for (std::size_t j = i + 8; j-- > i;) {
            if (check(j)) return found;
        }
    }
    return found;
}

// Where the central directory is, as minizip computed it in unzOpen and keeps to itself.
struct DirectoryPlace {
    // The number of bytes in front of the archive proper (a self-extractor's stub whose offsets
    // were not adjusted): every offset in the central directory is relative to it.
    std::uint64_t bytesBefore = 0;
    std::uint64_t offset = 0;  // the first record, relative to bytesBefore
};

// Repeats minizip's reasoning on the end records.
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
    if (centralPosition != 0) {
        std::uint8_t record[56];
        if (!input.ReadAt(centralPosition, record, sizeof record)) return std::nullopt;
        directorySize = Le64(record + 40);
        directoryOffset = Le64(record + 48);
    } else {
        centralPosition = signatures.end;
        if (centralPosition == 0) return std::nullopt;
        std::uint8_t record[22];
        if (!input.ReadAt(centralPosition, record, sizeof record)) return std::nullopt;
        directorySize = Le32(record + 12);
        directoryOffset = Le32(record + 16);
    }
    // Unsigned arithmetic wraps exactly as minizip's does.
    if (centralPosition < directoryOffset + directorySize) return std::nullopt;
    return DirectoryPlace{centralPosition - (directoryOffset + directorySize), directoryOffset};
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

// Closes minizip's current entry on every way out of GetEntry.
class CurrentFileGuard {
public:
    explicit CurrentFileGuard(unzFile handle) : handle_(handle) {}
    ~CurrentFileGuard() {
        if (handle_ != nullptr) unzCloseCurrentFile(handle_);
    }
    CurrentFileGuard(const CurrentFileGuard&) = delete;
    CurrentFileGuard& operator=(const CurrentFileGuard&) = delete;
    // Closes now and gives minizip's result (UNZ_CRCERROR after a complete read with a wrong CRC).
    int Close() { return unzCloseCurrentFile(std::exchange(handle_, nullptr)); }

private:
    unzFile handle_;
};

}  // namespace

struct ArchiveReader::ZipEntryDetails {
    unz_file_info64 info{};
    std::string_view rawName;  // in nameBuffer_, until the next entry is read
};

ArchiveReader::ArchiveReader() : zipFunctions_(std::make_unique<ZipFileFunctions>()) {}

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
    if (zipHandle_ != nullptr) {
        unzClose(zipHandle_);
        zipHandle_ = nullptr;
    }
    if (gzipFile_.IsOpen()) gzipFile_.Close();
    buffer_.reset();
    bufferLength_ = 0;
    // The position list keeps its room for the next document unless a huge directory grew it.
    if (zipPositions_.capacity() > kMaxKeptPositions) {
        std::vector<std::uint64_t>().swap(zipPositions_);
    } else {
        zipPositions_.clear();
    }
    zipCurrent_ = -1;
    zipWalkEnded_ = false;
    zipLimit_ = -1;
    zipEntries_.clear();
    headerOrder_.clear();
    headerStarts_.clear();
    headerReach_.clear();
    directoryRead_ = false;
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
        zipFunctions_->ProvideFile(nullptr);
        Release();
        return Fail(kTextNoData);
    }
}

bool ArchiveReader::OpenImpl(std::u16string_view path, std::unique_ptr<platform::InputFile> file) {
    Release();
    const std::u16string terminated(path);
    // minizip hands the path unchanged to ZipFileFunctions, which opens it as UTF-16 (or takes the
    // file given here).
    zipFunctions_->ProvideFile(std::move(file));
    zipHandle_ = unzOpen2_64(terminated.c_str(), zipFunctions_->Definition());
    zipFunctions_->ProvideFile(nullptr);
    if (zipHandle_ != nullptr) {
        type_ = ArchiveType::Zip;
        return true;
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
    const ZipInput* input = zipFunctions_->Input();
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
            if (zipHandle_ == nullptr) return -1;
            unz_global_info64 global{};
            if (unzGetGlobalInfo64(zipHandle_, &global) != UNZ_OK) {
                Fail(kTextNoFiles);
                return -1;
            }
            return static_cast<int>(ZipEntryCount(global.number_entry));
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
        unz_global_info64 global{};
        zipLimit_ = 0;
        if (unzGetGlobalInfo64(zipHandle_, &global) == UNZ_OK) {
            zipLimit_ = static_cast<std::int64_t>(std::min(ZipEntryCount(global.number_entry), kMaxDirectoryEntries));
        }
    }
    return static_cast<std::uint64_t>(zipLimit_);
}

// Puts minizip on the entry: the next one is one step of its walk, one met before is one jump to its
// record, one further on is reached by walking on from the last one met. An entry after a record
// the walk cannot read is never reached.
bool ArchiveReader::GoToZipEntry(int index) {
    if (index < 0 || static_cast<std::uint64_t>(index) >= ZipEntryLimit()) return false;
    if (zipCurrent_ == index) return true;
    const auto wanted = static_cast<std::size_t>(index);
    unz64_file_pos position{};
    if (wanted < zipPositions_.size()) {
        position.pos_in_zip_directory = zipPositions_[wanted];
        position.num_of_file = wanted;
        zipCurrent_ = unzGoToFilePos64(zipHandle_, &position) == UNZ_OK ? index : -1;
        return zipCurrent_ == index;
    }
    if (zipWalkEnded_) return false;
    if (zipPositions_.empty()) {
        if (zipPositions_.capacity() == 0) {
            zipPositions_.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(ZipEntryLimit(), 4096)));
        }
        // unzOpen left minizip on the first entry, if its record could be read.
        if (unzGetFilePos64(zipHandle_, &position) != UNZ_OK || position.num_of_file != 0) {
            if (unzGoToFirstFile(zipHandle_) != UNZ_OK || unzGetFilePos64(zipHandle_, &position) != UNZ_OK) {
                zipWalkEnded_ = true;
                zipCurrent_ = -1;
                return false;
            }
        }
        zipPositions_.push_back(position.pos_in_zip_directory);
        zipCurrent_ = 0;
    } else if (zipCurrent_ != static_cast<int>(zipPositions_.size() - 1)) {
        position.pos_in_zip_directory = zipPositions_.back();
        position.num_of_file = zipPositions_.size() - 1;
        if (unzGoToFilePos64(zipHandle_, &position) != UNZ_OK) {
            zipCurrent_ = -1;
            return false;
        }
        zipCurrent_ = static_cast<int>(zipPositions_.size() - 1);
    }
    while (zipPositions_.size() <= wanted) {
        if (unzGoToNextFile(zipHandle_) != UNZ_OK || unzGetFilePos64(zipHandle_, &position) != UNZ_OK) {
            zipWalkEnded_ = true;
            zipCurrent_ = -1;
            return false;
        }
        zipPositions_.push_back(position.pos_in_zip_directory);
        ++zipCurrent_;
    }
    return true;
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
    ZipInput* input = zipFunctions_->Input();
    if (input == nullptr) return;
    const std::uint64_t limit = ZipEntryLimit();
    unz_global_info64 global{};
    if (limit == 0 || unzGetGlobalInfo64(zipHandle_, &global) != UNZ_OK) return;
    const std::optional<DirectoryPlace> place = FindDirectory(*input);
    if (!place) return;
    zipEntries_.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(limit, 4096)));
    // The records where minizip's walk finds them: the next one right after the name, extra field
    // and comment of this one, until the count of the end record or a record that cannot be read.
    std::uint64_t position = place->offset;
    CentralRecord record;
    for (std::uint64_t i = 0; i < limit; ++i) {
        const std::uint64_t at = position + place->bytesBefore;
        if (!ReadCentralRecord(*input, at, &record)) break;
        ZipEntry entry;
        entry.directoryPosition = position;
        entry.compressedSize = record.compressedSize;
        entry.crc = Le32(record.fixed + 16);
        entry.nameLength = record.nameLength;
        entry.extraLength = record.extraLength;
        if (const std::optional<std::uint64_t> offset = LocalHeaderOffset(*input, at, record)) {
            entry.localHeader = *offset + place->bytesBefore;
        }
        zipEntries_.push_back(entry);
        if (global.number_entry != 0xFFFF && i + 1 == global.number_entry) break;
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

bool ArchiveReader::LoadZipEntry(int index, ZipEntryDetails* details) {
    if (!GoToZipEntry(index)) return false;
    // A name field is at most 65535 bytes: with this buffer minizip always terminates it.
    constexpr std::size_t kNameBufferSize = 0x10000;
    if (!nameBuffer_) nameBuffer_ = std::make_unique_for_overwrite<char[]>(kNameBufferSize);
    if (unzGetCurrentFileInfo64(zipHandle_, &details->info, nameBuffer_.get(), kNameBufferSize, nullptr, 0, nullptr,
                                0) != UNZ_OK) {
        return false;
    }
    details->rawName = std::string_view(nameBuffer_.get(), std::min<std::size_t>(details->info.size_filename, 0xFFFF));
    return true;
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
    if (zipHandle_ == nullptr) return false;
    ZipEntryDetails details;
    if (!LoadZipEntry(index, &details)) return Fail(kTextNoItem);
    if (size != nullptr)
        *size = static_cast<std::uint32_t>(std::min<std::uint64_t>(details.info.uncompressed_size, kMaxU32));
    if (name != nullptr) DecodeName(details.rawName, (details.info.flag & kFlagUtf8) != 0, name);
    if (crc != nullptr) *crc = static_cast<std::uint32_t>(details.info.crc);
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

std::int32_t ArchiveReader::LocalHeaderLength(ZipEntry* entry) {
    if (entry->localHeaderLength >= 0 || !entry->localHeader) return entry->localHeaderLength;
    std::uint8_t header[kLocalHeaderSize];
    ZipInput* input = zipFunctions_->Input();
    if (input != nullptr && input->ReadAt(*entry->localHeader, header, sizeof header) &&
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
        // Only an entry that starts close enough before this header can reach it; reading its
        // local header tells where its data really ends.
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

bool ArchiveReader::GetZipEntry(int index, const std::uint8_t** data, std::uint32_t* size, int* isFile,
                                std::u16string* name) {
    if (zipHandle_ == nullptr) return false;
    buffer_.reset();  // the previous entry's bytes are no longer handed out
    ZipEntryDetails details;
    if (!LoadZipEntry(index, &details)) return Fail(kTextNoEntry);
    // Built now, while the read window still holds the central directory minizip just read from.
    ReadDirectory();
    const unz_file_info64& info = details.info;
    const auto method = static_cast<std::uint32_t>(info.compression_method);
    // minizip without its decryption and bzip2 parts would hand out the raw bytes of such entries.
    if ((info.flag & kFlagEncrypted) != 0 || (method != kMethodStored && method != kMethodDeflated)) {
        return Fail(kTextUnsupported);
    }
    if (!SizesPossible(method, info.compressed_size, info.uncompressed_size)) return Fail(kTextImpossibleSize);

    if (unzOpenCurrentFile(zipHandle_) != UNZ_OK) return Fail(kTextExtractFailed);
    CurrentFileGuard current(zipHandle_);
    const auto at = static_cast<std::size_t>(index);
    // The index must describe the record minizip stands on ...
    if (at >= zipEntries_.size() || at >= zipPositions_.size() ||
        zipEntries_[at].directoryPosition != zipPositions_[at] || zipEntries_[at].nameLength != info.size_filename ||
        zipEntries_[at].extraLength != info.size_file_extra || zipEntries_[at].crc != info.crc) {
        return Fail(kTextExtractFailed);
    }
    ZipEntry& entry = zipEntries_[at];
    ZipInput* input = zipFunctions_->Input();
    const std::uint64_t dataStart = unzGetCurrentFileZStreamPos64(zipHandle_);
    const int localExtra = unzGetLocalExtrafield(zipHandle_, nullptr, 0);
    const std::uint64_t headerLength = kLocalHeaderSize + info.size_filename + static_cast<std::uint64_t>(localExtra);
    // ... and the header minizip read must be the one the index found, or the overlap test below
    // would judge the wrong span.
    if (input == nullptr || localExtra < 0 || dataStart < headerLength || !entry.localHeader ||
        *entry.localHeader != dataStart - headerLength) {
        return Fail(kTextExtractFailed);
    }
    entry.localHeaderLength = static_cast<std::int32_t>(headerLength);
    if (info.compressed_size > input->Size() || dataStart > input->Size() - info.compressed_size) {
        return Fail(kTextPastEnd);
    }
    if (OverlapsOtherEntry(static_cast<std::size_t>(index), *entry.localHeader, dataStart + info.compressed_size)) {
        return Fail(kTextOverlap);
    }

    // Sizes are 64-bit here, so the slack cannot wrap a declared size of 0xFFFFFFFF around.
    const std::uint64_t length = info.uncompressed_size;
    if (length > kMaxU32) return Fail(kTextNoMemory);
    std::unique_ptr<std::uint8_t[]> bytes;
    try {
        bytes = AllocateEntryBuffer(length + kEntrySlack);
    } catch (const std::bad_alloc&) {
        return Fail(kTextNoMemory);
    }
    std::uint64_t done = 0;
    while (done < length) {
        const auto request = static_cast<unsigned>(std::min<std::uint64_t>(length - done, kReadChunk));
        const int got = unzReadCurrentFile(zipHandle_, bytes.get() + done, request);
        if (got < 0) return Fail(kTextCorrupt);
        if (got == 0) break;
        done += static_cast<std::uint64_t>(got);
    }
    const int closed = current.Close();
    if (done < length) return Fail(kTextShort);
    if (closed == UNZ_CRCERROR) return Fail(kTextChecksum);
    if (closed != UNZ_OK) return Fail(kTextExtractFailed);
    std::memset(bytes.get() + length, 0, kEntrySlack);

    buffer_ = std::move(bytes);
    if (data != nullptr) *data = buffer_.get();
    if (size != nullptr) *size = static_cast<std::uint32_t>(length);
    if (isFile != nullptr) *isFile = 1;
    if (name != nullptr) DecodeName(details.rawName, (details.info.flag & kFlagUtf8) != 0, name);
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
