#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Tar header rules: recognising a tar archive in a byte range, counting its entries and finding one.
// Only the name, size, checksum and type fields are read; no magic, prefix field or extended header
// is interpreted, so a long-name or extended header is an entry of its own that is not a regular file.
//
// Every function reads only the `length` bytes at `data`:
// - a header position with fewer than 512 bytes left counts as a header that fails the test;
// - an entry whose size field runs past the end of the data is marked truncated: TarFind hands out
//   the bytes that remain (the archive reader refuses such an entry's data), and the walk ends
//   there, since no further header can follow;
// - offsets and sizes are 64-bit, so a huge size field ends the walk instead of wrapping around to an
//   earlier offset. Each step moves on by at least one block, so a walk never loops.
namespace archive {

constexpr std::size_t kTarBlockSize = 512;

// An unsigned octal number in a header field of `width` bytes: leading white space is skipped, and
// reading stops at the first byte that is not an octal digit (a zero byte, a blank) or at the end of
// the field; nothing beyond `width` is read. An empty or all-blank field gives 0. A value of 2^32 or
// more saturates to 0xFFFFFFFF (the walk itself uses the full value, see above).
std::uint32_t ParseOctal(const std::uint8_t* field, std::size_t width);

// The checksum test on the 512 bytes at `header`: the sum of all bytes, the 8 checksum bytes counted
// as spaces, equals the checksum field. An all-zero block (end of archive) fails.
bool TarHeaderValid(const std::uint8_t* header);

// The number of consecutive headers from the start of the data that pass the test.
std::uint32_t TarCount(const std::uint8_t* data, std::size_t length);

// One entry, pointing into the data that TarFind was given. `size` never reaches beyond its end.
struct TarEntry {
    const std::uint8_t* data = nullptr;
    std::uint32_t size = 0;
    bool isFile = false;  // type byte '0' or zero: a regular file
    // The size field runs past the end of the data; `size` is what remains, `declaredSize` the field.
    bool truncated = false;
    std::uint64_t declaredSize = 0;
    std::u16string name;  // the name field in the system code page
};

enum class TarFindResult { kFound, kEarlierHeaderInvalid, kWantedHeaderInvalid };

// Walks to entry number `index` (0 or less: the first). `entry` is filled only for kFound.
TarFindResult TarFind(const std::uint8_t* data, std::size_t length, std::int32_t index, TarEntry* entry);

}  // namespace archive
