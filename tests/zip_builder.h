#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/test_files.h"

// Builds ZIP, gzip, tar headers and raw deflate bytes in tests, so that valid and hostile archives alike are made
// byte by byte in the test that needs them.
namespace testing_files {

// Raw deflate data (no zlib header), as a ZIP entry stores it.
Bytes Deflate(const Bytes& data);
// A gzip file holding the bytes.
Bytes Gzip(const Bytes& data);
std::uint32_t Crc32(const Bytes& data);
// A valid ustar header block for an entry of `size` bytes (type '0': a regular file).
Bytes TarHeader(const std::string& name, std::uint64_t size, char type = '0');

// A large entry made without holding it: `block` repeated `count` times, as raw deflate data (the
// repetition compresses to a small fraction), with the CRC-32 and size of the whole.
struct RepeatedEntry {
    Bytes deflated;
    std::uint32_t crc = 0;
    std::uint64_t size = 0;
};
RepeatedEntry DeflateRepeated(const Bytes& block, std::size_t count);

class ZipBuilder {
public:
    enum class Method { kStored, kDeflated };

    // The fields of one central record. AddLocal fills them in from what it stored; a test may
    // change any of them before AddCentral to make a hostile record.
    struct Entry {
        std::string name;  // raw name bytes
        std::uint16_t flags = 0;
        std::uint16_t method = 0;
        std::uint32_t crc = 0;
        std::uint64_t compressedSize = 0;
        std::uint64_t uncompressedSize = 0;
        std::uint64_t localHeaderOffset = 0;  // from the start of the bytes built
        // Sizes and offset as 0xFFFFFFFF with a ZIP64 extra block holding the values.
        bool zip64 = false;
    };

    // Appends a local header and the entry's data; gives the central record for it, not yet added.
    Entry AddLocal(std::string name, const Bytes& data, Method method = Method::kStored, std::uint16_t flags = 0,
                   bool zip64 = false);
    // Appends a local header made from `entry` as it stands, then `payload` as its data; sets the
    // entry's local-header offset.
    void AddLocalRaw(Entry* entry, const Bytes& payload);
    void AddCentral(const Entry& entry) { central_.push_back(entry); }
    // AddLocal and AddCentral in one.
    void AddFile(std::string name, const Bytes& data, Method method = Method::kStored, std::uint16_t flags = 0);
    // Bytes that belong to no entry (a stub in front, junk between entries).
    void AppendBytes(const Bytes& bytes);
    std::uint64_t Size() const { return bytes_.size(); }

    // Appends the central directory and the end record (with the ZIP64 end records if asked) and
    // gives the whole archive. Every offset written is reduced by `offsetBias`: an archive behind a
    // stub of that many bytes whose offsets were not adjusted.
    Bytes Finish(bool zip64 = false, std::uint64_t offsetBias = 0);

private:
    Bytes bytes_;
    std::vector<Entry> central_;
};

// One entry of a small test document, and the document made of such entries.
struct ZipEntry {
    std::string name;
    std::string data;
    // Stored as deflated, with `data` as the compressed bytes as they stand (no deflate stream) and
    // declaredSize as the uncompressed size: nothing can inflate it.
    bool fakeDeflate = false;
    std::uint32_t declaredSize = 0;
};

inline Bytes ZipBytes(const std::vector<ZipEntry>& entries) {
    ZipBuilder zip;
    for (const ZipEntry& entry : entries) {
        const Bytes data = ToBytes(entry.data);
        if (!entry.fakeDeflate) {
            zip.AddFile(entry.name, data);
            continue;
        }
        ZipBuilder::Entry record;
        record.name = entry.name;
        record.method = 8;
        record.crc = Crc32(data);
        record.compressedSize = data.size();
        record.uncompressedSize = entry.declaredSize;
        zip.AddLocalRaw(&record, data);
        zip.AddCentral(record);
    }
    return zip.Finish();
}

}  // namespace testing_files
