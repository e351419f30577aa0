/*
 * Lays out a file list block in memory. The size is worked out first and the block filled with
 * zeros, so terminators and the header fields that stay zero need no writing.
 */
#include "transfer/drop_files.h"

namespace transfer {
namespace {

void PutLittleEndian32(std::vector<std::uint8_t>& block, std::size_t at, std::uint32_t value) {
    // Lowest byte first, whatever the byte order of the machine: 20 is stored as 14 00 00 00.
    for (int i = 0; i < 4; ++i) block[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (8 * i));
}

}  // namespace

std::vector<std::uint8_t> DropFilesBlock(const std::vector<std::u16string>& paths) {
    // The extra 2 bytes are the closing zero character. One path "a" takes 22 + 2 + 2 = 26 bytes.
    std::size_t size = kDropFilesHeaderSize + 2;
    for (const std::u16string& path : paths) size += 2 * path.size() + 2;
    std::vector<std::uint8_t> block(size, 0);
    // pFiles, pt.x, pt.y, fNC, fWide.
    PutLittleEndian32(block, 0, static_cast<std::uint32_t>(kDropFilesHeaderSize));
    PutLittleEndian32(block, 16, 1);
    std::size_t at = kDropFilesHeaderSize;
    for (const std::u16string& path : paths) {
        for (const char16_t c : path) {
            block[at++] = static_cast<std::uint8_t>(c & 0xFF);
            block[at++] = static_cast<std::uint8_t>(c >> 8);
        }
        at += 2;  // the terminator, already zero
    }
    return block;
}

}  // namespace transfer
