/*
 * Assembles ZIP archives, tar headers and raw deflate or gzip data in memory, with ZIP numbers
 * written low byte first. Local headers and entry data go straight into bytes_ as they are added,
 * while central records wait in central_ until Finish writes them behind a copy of those bytes. A
 * record reaches the directory only through AddCentral, so a caller can change it in between and
 * make the two headers disagree. Field values are written as given, without being checked against
 * the data.
 */
#include "tests/zip_builder.h"

#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace testing_files {
namespace {

constexpr std::uint32_t kMax32 = 0xFFFFFFFFu;

// Bits above the field's width are dropped, here as in Put32 and Put64: 0x12345 goes out as the
// bytes 45 23.
void Put16(Bytes* out, std::uint64_t value) {
    out->push_back(static_cast<std::uint8_t>(value));
    out->push_back(static_cast<std::uint8_t>(value >> 8));
}

void Put32(Bytes* out, std::uint64_t value) {
    for (int i = 0; i < 4; ++i) out->push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

void Put64(Bytes* out, std::uint64_t value) {
    for (int i = 0; i < 8; ++i) out->push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

void PutText(Bytes* out, const std::string& text) { out->insert(out->end(), text.begin(), text.end()); }

// windowBits also picks the framing: a negative value gives raw deflate, and 16 added to the
// window size gives a gzip header and trailer.
Bytes Compress(const Bytes& data, int windowBits) {
    z_stream stream{};
    if (deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, windowBits, 9, Z_DEFAULT_STRATEGY) != Z_OK) {
        throw std::runtime_error("deflateInit2 failed");
    }
    // deflateBound covers the worst case for one deflate call with Z_FINISH, so there is no output
    // loop, and a result other than Z_STREAM_END counts as failure.
    Bytes out(deflateBound(&stream, static_cast<uLong>(data.size())) + 64);
    stream.next_in = const_cast<Bytef*>(data.data());
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = out.data();
    stream.avail_out = static_cast<uInt>(out.size());
    const int result = deflate(&stream, Z_FINISH);
    // Ends the stream before the result is looked at, so that zlib's memory is freed on the
    // throwing path too; total_out stays readable afterwards.
    deflateEnd(&stream);
    if (result != Z_STREAM_END) throw std::runtime_error("deflate failed");
    out.resize(stream.total_out);
    return out;
}

}  // namespace

Bytes TarHeader(const std::string& name, std::uint64_t size, char type) {
    Bytes header(512, 0);
    // A longer name is cut to 100 bytes. One of exactly 100 fills the field without a closing NUL,
    // which ustar permits.
    std::memcpy(header.data(), name.data(), std::min<std::size_t>(name.size(), 100));
    std::snprintf(reinterpret_cast<char*>(&header[100]), 8, "%07o", 0644u);
    std::snprintf(reinterpret_cast<char*>(&header[108]), 8, "%07o", 0u);
    std::snprintf(reinterpret_cast<char*>(&header[116]), 8, "%07o", 0u);
    // Eleven octal digits and a NUL fill the field: a size of 1000 becomes 00000001750. Sizes
    // below 8 GiB fit.
    std::snprintf(reinterpret_cast<char*>(&header[124]), 12, "%011llo", static_cast<unsigned long long>(size));
    std::snprintf(reinterpret_cast<char*>(&header[136]), 12, "%011o", 0u);
    header[156] = static_cast<std::uint8_t>(type);
    // The sixth byte copied is the literal's NUL, which belongs to the magic; the version after it
    // has none.
    std::memcpy(&header[257], "ustar", 6);
    std::memcpy(&header[263], "00", 2);
    // The checksum is defined over the header with its own field read as eight spaces, so every
    // other field must be set before this point.
    std::memset(&header[148], ' ', 8);
    unsigned sum = 0;
    for (const std::uint8_t byte : header) sum += byte;
    // Six digits and a NUL take seven bytes; the eighth keeps its space from the memset, the
    // customary end of this field.
    std::snprintf(reinterpret_cast<char*>(&header[148]), 8, "%06o", sum);
    return header;
}

Bytes Deflate(const Bytes& data) { return Compress(data, -MAX_WBITS); }

Bytes Gzip(const Bytes& data) { return Compress(data, MAX_WBITS + 16); }

std::uint32_t Crc32(const Bytes& data) {
    return static_cast<std::uint32_t>(crc32(0, data.data(), static_cast<uInt>(data.size())));
}

RepeatedEntry DeflateRepeated(const Bytes& block, std::size_t count) {
    RepeatedEntry entry;
    z_stream stream{};
    if (deflateInit2(&stream, 1, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
        throw std::runtime_error("deflateInit2 failed");
    }
    Bytes out(1u << 16);
    const std::uint32_t blockCrc = Crc32(block);
    // Runs count + 1 times: each of the first count passes feeds the block, and the last feeds
    // nothing and closes the stream. A count of 0 therefore still gives a complete, empty deflate
    // stream with CRC and size 0.
    for (std::size_t i = 0; i <= count; ++i) {
        const bool last = i == count;
        stream.next_in = const_cast<Bytef*>(block.data());
        stream.avail_in = last ? 0 : static_cast<uInt>(block.size());
        int result = Z_OK;
        // A full output buffer may mean that more is pending, so deflate is called again until it
        // leaves room. The last pass also goes on until the end of the stream is reported.
        do {
            stream.next_out = out.data();
            stream.avail_out = static_cast<uInt>(out.size());
            result = deflate(&stream, last ? Z_FINISH : Z_NO_FLUSH);
            entry.deflated.insert(entry.deflated.end(), out.data(), out.data() + (out.size() - stream.avail_out));
        } while (stream.avail_out == 0 || (last && result != Z_STREAM_END));
        if (!last) {
            // Joins the CRC so far with the block's from the block's length alone, so the block is
            // read for its CRC just once.
            entry.crc =
                static_cast<std::uint32_t>(crc32_combine(entry.crc, blockCrc, static_cast<z_off_t>(block.size())));
            entry.size += block.size();
        }
    }
    deflateEnd(&stream);
    return entry;
}

ZipBuilder::Entry ZipBuilder::AddLocal(std::string name, const Bytes& data, Method method, std::uint16_t flags,
                                       bool zip64) {
    Entry entry;
    entry.name = std::move(name);
    entry.flags = flags;
    entry.method = method == Method::kDeflated ? 8 : 0;
    entry.crc = Crc32(data);
    entry.uncompressedSize = data.size();
    entry.zip64 = zip64;
    // The CRC and uncompressed size describe the data before compression, the compressed size this
    // payload.
    const Bytes payload = method == Method::kDeflated ? Deflate(data) : data;
    entry.compressedSize = payload.size();
    AddLocalRaw(&entry, payload);
    return entry;
}

void ZipBuilder::AddLocalRaw(Entry* entry, const Bytes& payload) {
    // Must be taken before anything is appended, since the offset points at the signature of the
    // local header.
    entry->localHeaderOffset = bytes_.size();
    Bytes extra;
    if (entry->zip64) {
        Put16(&extra, 0x0001);
        // Two 8-byte values, uncompressed size first; the local block carries no offset, unlike
        // the central one.
        Put16(&extra, 16);
        Put64(&extra, entry->uncompressedSize);
        Put64(&extra, entry->compressedSize);
    }
    Put32(&bytes_, 0x04034B50);
    Put16(&bytes_, entry->zip64 ? 45 : 20);
    Put16(&bytes_, entry->flags);
    Put16(&bytes_, entry->method);
    Put16(&bytes_, 0);       // time
    Put16(&bytes_, 0x0021);  // date: 1980-01-01
    Put32(&bytes_, entry->crc);
    Put32(&bytes_, entry->zip64 ? kMax32 : entry->compressedSize);
    Put32(&bytes_, entry->zip64 ? kMax32 : entry->uncompressedSize);
    Put16(&bytes_, entry->name.size());
    Put16(&bytes_, extra.size());
    PutText(&bytes_, entry->name);
    bytes_.insert(bytes_.end(), extra.begin(), extra.end());
    bytes_.insert(bytes_.end(), payload.begin(), payload.end());
}

void ZipBuilder::AddFile(std::string name, const Bytes& data, Method method, std::uint16_t flags) {
    AddCentral(AddLocal(std::move(name), data, method, flags));
}

void ZipBuilder::AppendBytes(const Bytes& bytes) { bytes_.insert(bytes_.end(), bytes.begin(), bytes.end()); }

Bytes ZipBuilder::Finish(bool zip64, std::uint64_t offsetBias) {
    // Works on a copy, so the builder can be added to or finished again with other arguments.
    Bytes out = bytes_;
    const std::uint64_t directoryStart = out.size();
    for (const Entry& entry : central_) {
        // With a 100-byte stub appended first and a bias of 100, the first entry lies at 100 and
        // is recorded at 0.
        const std::uint64_t offset = entry.localHeaderOffset - offsetBias;
        Bytes extra;
        if (entry.zip64) {
            Put16(&extra, 0x0001);
            Put16(&extra, 24);
            Put64(&extra, entry.uncompressedSize);
            Put64(&extra, entry.compressedSize);
            Put64(&extra, offset);
        }
        Put32(&out, 0x02014B50);
        Put16(&out, entry.zip64 ? 45 : 20);
        Put16(&out, entry.zip64 ? 45 : 20);
        Put16(&out, entry.flags);
        Put16(&out, entry.method);
        Put16(&out, 0);
        Put16(&out, 0x0021);
        Put32(&out, entry.crc);
        Put32(&out, entry.zip64 ? kMax32 : entry.compressedSize);
        Put32(&out, entry.zip64 ? kMax32 : entry.uncompressedSize);
        Put16(&out, entry.name.size());
        Put16(&out, extra.size());
        Put16(&out, 0);  // comment
        Put16(&out, 0);  // disk
        Put16(&out, 0);  // internal attributes
        Put32(&out, 0);  // external attributes
        Put32(&out, entry.zip64 ? kMax32 : offset);
        PutText(&out, entry.name);
        out.insert(out.end(), extra.begin(), extra.end());
    }
    // Taken before the end records are appended, so that it covers the central records only.
    const std::uint64_t directorySize = out.size() - directoryStart;
    const std::uint64_t count = central_.size();
    if (zip64) {
        const std::uint64_t record = out.size();
        Put32(&out, 0x06064B50);
        // The record's length without its signature and this field: 56 - 12 = 44.
        Put64(&out, 44);
        Put16(&out, 45);
        Put16(&out, 45);
        Put32(&out, 0);
        Put32(&out, 0);
        Put64(&out, count);
        Put64(&out, count);
        Put64(&out, directorySize);
        Put64(&out, directoryStart - offsetBias);
        Put32(&out, 0x07064B50);
        Put32(&out, 0);
        Put64(&out, record);  // minizip takes this one as a file position
        Put32(&out, 1);
    }
    Put32(&out, 0x06054B50);
    Put16(&out, 0);
    Put16(&out, 0);
    // Filled-up fields send the reader to the ZIP64 record. Without zip64 just the low 16 bits of
    // the count are kept, so more than 65535 entries need it.
    Put16(&out, zip64 ? 0xFFFF : count);
    Put16(&out, zip64 ? 0xFFFF : count);
    Put32(&out, zip64 ? kMax32 : directorySize);
    Put32(&out, zip64 ? kMax32 : directoryStart - offsetBias);
    Put16(&out, 0);
    return out;
}

}  // namespace testing_files
