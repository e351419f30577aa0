#include "archive/archive_reader.h"

#include <unzip.h>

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
constexpr char16_t kTextUnknownName[] = u"unknown";

constexpr std::size_t kMaxNameLength = 259;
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
// The walk keeps at most this many entries (about 40 bytes each), whatever the end record claims.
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

// The signature that minizip's search for the end records finds: it reads the last 64 KiB of the
// file backwards in chunks and takes the first match, which is the match at the highest position
// from size - 0xFFFF to size - 4. 0 when there is none (minizip takes a match at 0 for none, too).
std::uint64_t FindSignatureBackwards(ZipInput& input, std::uint32_t signature) {
    const std::uint64_t size = input.Size();
    const std::uint64_t maxBack = std::min<std::uint64_t>(0xFFFF, size);
    if (maxBack <= 4) return 0;
    const std::uint64_t start = size - maxBack;
    const auto length = static_cast<std::size_t>(maxBack);
    const auto bytes = std::make_unique_for_overwrite<std::uint8_t[]>(length);
    if (!input.ReadAt(start, bytes.get(), length)) return 0;
    const auto first = static_cast<std::uint8_t>(signature);
    for (std::size_t i = length - 4 + 1; i-- > 0;) {
        if (bytes[i] == first && Le32(bytes.get() + i) == signature) return start + i;
    }
    return 0;
}

// The number of bytes in front of the archive proper (a self-extractor's stub whose offsets were not
// adjusted): every offset in the central directory is relative to it. minizip computes it in
// unzOpen and keeps it to itself; this repeats its reasoning on the end records.
std::optional<std::uint64_t> BytesBeforeArchive(ZipInput& input) {
    std::uint64_t centralPosition = 0;
    std::uint64_t directorySize = 0;
    std::uint64_t directoryOffset = 0;
    const std::uint64_t locator = FindSignatureBackwards(input, 0x07064B50);
    if (locator != 0) {
        std::uint8_t record[20];
        if (input.ReadAt(locator, record, sizeof record) && Le32(record + 4) == 0 && Le32(record + 16) == 1) {
            const std::uint64_t end64 = Le64(record + 8);
            std::uint8_t signature[4];
            if (input.ReadAt(end64, signature, sizeof signature) && Le32(signature) == 0x06064B50) {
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
        centralPosition = FindSignatureBackwards(input, 0x06054B50);
        if (centralPosition == 0) return std::nullopt;
        std::uint8_t record[22];
        if (!input.ReadAt(centralPosition, record, sizeof record)) return std::nullopt;
        directorySize = Le32(record + 12);
        directoryOffset = Le32(record + 16);
    }
    // Unsigned arithmetic wraps exactly as minizip's does.
    if (centralPosition < directoryOffset + directorySize) return std::nullopt;
    return centralPosition - (directoryOffset + directorySize);
}

// The local-header offset that minizip will use for an entry, from its central record (minizip
// reads it into a field it does not hand out). Nothing when the record does not agree with what
// minizip read.
std::optional<std::uint64_t> LocalHeaderOffset(ZipInput& input, std::uint64_t recordOffset,
                                               const unz_file_info64& info) {
    std::uint8_t record[kCentralHeaderSize];
    if (!input.ReadAt(recordOffset, record, sizeof record)) return std::nullopt;
    if (Le32(record) != 0x02014B50 || Le16(record + 28) != info.size_filename ||
        Le16(record + 30) != info.size_file_extra || Le32(record + 16) != info.crc) {
        return std::nullopt;
    }
    const std::uint32_t offset32 = Le32(record + 42);
    if (offset32 != kMaxU32) return offset32;
    // ZIP64: the 64-bit values follow in the 0x0001 extra block, each present only when its 32-bit
    // field holds 0xFFFFFFFF.
    std::string extra(info.size_file_extra, '\0');
    if (!input.ReadAt(recordOffset + kCentralHeaderSize + info.size_filename, extra.data(), extra.size())) {
        return std::nullopt;
    }
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(extra.data());
    std::size_t at = 0;
    while (at + 4 <= extra.size()) {
        const std::uint16_t id = Le16(bytes + at);
        const std::uint16_t length = Le16(bytes + at + 2);
        if (id == 0x0001) {
            std::size_t field = at + 4;
            if (Le32(record + 24) == kMaxU32) field += 8;
            if (Le32(record + 20) == kMaxU32) field += 8;
            if (field + 8 > extra.size()) return std::nullopt;
            return Le64(bytes + field);
        }
        at += 4 + std::size_t{length};
    }
    return std::nullopt;
}

// A name of at most 259 UTF-16 units, never ending in half a surrogate pair.
std::u16string DecodeName(std::string_view raw, bool utf8) {
    const std::size_t zero = raw.find('\0');
    if (zero != std::string_view::npos) raw = raw.substr(0, zero);
    std::u16string name = utf8 ? platform::Utf8ToUtf16(raw) : platform::AnsiToWide(raw);
    if (name.size() > kMaxNameLength) {
        name.resize(kMaxNameLength);
        if (name.back() >= 0xD800 && name.back() <= 0xDBFF) name.pop_back();
    }
    return name;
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
    std::u16string name;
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
    zipEntries_.clear();
    directoryRead_ = false;
}

void ArchiveReader::Close() {
    Release();
    lastError_.clear();
}

bool ArchiveReader::Open(std::u16string_view path) {
    try {
        return OpenImpl(path);
    } catch (...) {
        Release();
        return Fail(kTextNoData);
    }
}

bool ArchiveReader::OpenImpl(std::u16string_view path) {
    Release();
    const std::u16string terminated(path);
    // minizip hands the path unchanged to ZipFileFunctions, which opens it as UTF-16.
    zipHandle_ = unzOpen2_64(terminated.c_str(), zipFunctions_->Definition());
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

void ArchiveReader::ReadDirectory() {
    if (directoryRead_) return;
    directoryRead_ = true;
    zipEntries_.clear();
    ZipInput* input = zipFunctions_->Input();
    unz_global_info64 global{};
    if (input == nullptr || unzGetGlobalInfo64(zipHandle_, &global) != UNZ_OK) return;
    const std::uint64_t limit = std::min(ZipEntryCount(global.number_entry), kMaxDirectoryEntries);
    const std::optional<std::uint64_t> before = BytesBeforeArchive(*input);
    zipEntries_.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(limit, 4096)));
    // One pass over the central directory: each later GetEntryInfo or GetEntry goes straight to its
    // record instead of walking from the first one again.
    int result = unzGoToFirstFile(zipHandle_);
    for (std::uint64_t i = 0; result == UNZ_OK && i < limit; ++i) {
        unz64_file_pos position{};
        unz_file_info64 info{};
        if (unzGetFilePos64(zipHandle_, &position) != UNZ_OK ||
            unzGetCurrentFileInfo64(zipHandle_, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK) {
            break;
        }
        ZipEntry entry;
        entry.directoryPosition = position.pos_in_zip_directory;
        entry.fileNumber = position.num_of_file;
        entry.compressedSize = info.compressed_size;
        if (before) {
            const std::optional<std::uint64_t> offset =
                LocalHeaderOffset(*input, position.pos_in_zip_directory + *before, info);
            if (offset) entry.localHeader = *offset + *before;
        }
        zipEntries_.push_back(entry);
        if (i + 1 < limit) result = unzGoToNextFile(zipHandle_);
    }
}

bool ArchiveReader::LoadZipEntry(int index, ZipEntryDetails* details) {
    ReadDirectory();
    if (index < 0 || static_cast<std::size_t>(index) >= zipEntries_.size()) return false;
    const ZipEntry& entry = zipEntries_[static_cast<std::size_t>(index)];
    unz64_file_pos position{};
    position.pos_in_zip_directory = entry.directoryPosition;
    position.num_of_file = entry.fileNumber;
    if (unzGoToFilePos64(zipHandle_, &position) != UNZ_OK) return false;
    // A name field is at most 65535 bytes: with this buffer minizip always terminates it.
    if (nameBuffer_.size() != 0x10000) nameBuffer_.assign(0x10000, '\0');
    if (unzGetCurrentFileInfo64(zipHandle_, &details->info, nameBuffer_.data(), static_cast<uLong>(nameBuffer_.size()),
                                nullptr, 0, nullptr, 0) != UNZ_OK) {
        return false;
    }
    const std::string_view raw(nameBuffer_.data(), std::min<std::size_t>(details->info.size_filename, 0xFFFF));
    details->name = DecodeName(raw, (details->info.flag & kFlagUtf8) != 0);
    return true;
}

bool ArchiveReader::GetEntryInfo(int index, std::uint32_t* size, std::u16string* name) {
    try {
        switch (type_) {
            case ArchiveType::None:
                return Fail(kTextInfoNotOpened);
            case ArchiveType::Zip:
                return GetZipEntryInfo(index, size, name);
            case ArchiveType::Gzip:
            case ArchiveType::Tar: {
                const std::uint8_t* data = nullptr;
                std::uint32_t length = 0;
                int isFile = 0;
                std::u16string entryName;
                if (!GetStreamEntry(index, &data, &length, &isFile, &entryName)) return false;
                if (size != nullptr) *size = length;
                if (name != nullptr) *name = std::move(entryName);
                return true;
            }
        }
    } catch (...) {
        return Fail(kTextNoItem);
    }
    return false;
}

bool ArchiveReader::GetZipEntryInfo(int index, std::uint32_t* size, std::u16string* name) {
    if (zipHandle_ == nullptr) return false;
    ZipEntryDetails details;
    if (!LoadZipEntry(index, &details)) return Fail(kTextNoItem);
    if (size != nullptr)
        *size = static_cast<std::uint32_t>(std::min<std::uint64_t>(details.info.uncompressed_size, kMaxU32));
    if (name != nullptr) *name = std::move(details.name);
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
                return GetStreamEntry(index, data, size, isFile, name);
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
    if (input != nullptr && input->ReadAt(*entry->localHeader, header, sizeof header) && Le32(header) == 0x04034B50) {
        entry->localHeaderLength = static_cast<std::int32_t>(kLocalHeaderSize + Le16(header + 26) + Le16(header + 28));
    }
    return entry->localHeaderLength;
}

// True when another entry's local header lies in [headerStart, dataEnd), starts at headerStart, or
// when this header lies inside another entry's data span: compressed data used twice is the mark of
// an overlapping zip bomb.
bool ArchiveReader::OverlapsOtherEntry(std::size_t index, std::uint64_t headerStart, std::uint64_t dataEnd) {
    for (std::size_t j = 0; j < zipEntries_.size(); ++j) {
        ZipEntry& other = zipEntries_[j];
        if (j == index || !other.localHeader) continue;
        const std::uint64_t otherStart = *other.localHeader;
        if (otherStart >= headerStart) {
            if (otherStart < dataEnd) return true;
            continue;
        }
        // Only an entry that starts close enough before this header can reach it; reading its
        // local header tells where its data really ends.
        const std::uint64_t distance = headerStart - otherStart;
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
    const unz_file_info64& info = details.info;
    const auto method = static_cast<std::uint32_t>(info.compression_method);
    // minizip without its decryption and bzip2 parts would hand out the raw bytes of such entries.
    if ((info.flag & kFlagEncrypted) != 0 || (method != kMethodStored && method != kMethodDeflated)) {
        return Fail(kTextExtractFailed);
    }
    if (!SizesPossible(method, info.compressed_size, info.uncompressed_size)) return Fail(kTextImpossibleSize);

    if (unzOpenCurrentFile(zipHandle_) != UNZ_OK) return Fail(kTextExtractFailed);
    CurrentFileGuard current(zipHandle_);
    ZipEntry& entry = zipEntries_[static_cast<std::size_t>(index)];
    ZipInput* input = zipFunctions_->Input();
    const std::uint64_t dataStart = unzGetCurrentFileZStreamPos64(zipHandle_);
    const int localExtra = unzGetLocalExtrafield(zipHandle_, nullptr, 0);
    const std::uint64_t headerLength = kLocalHeaderSize + info.size_filename + static_cast<std::uint64_t>(localExtra);
    // The header minizip read must be the one the walk found, or the overlap test below would
    // judge the wrong span.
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
        if (got < 0) return Fail(kTextExtractFailed);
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
    if (name != nullptr) *name = std::move(details.name);
    return true;
}

bool ArchiveReader::GetStreamEntry(int index, const std::uint8_t** data, std::uint32_t* size, int* isFile,
                                   std::u16string* name) {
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
    if (data != nullptr) *data = entry.data;
    if (size != nullptr) *size = entry.size;
    if (isFile != nullptr) *isFile = entry.isFile ? 1 : 0;
    if (name != nullptr) *name = std::move(entry.name);
    return true;
}

}  // namespace archive
