#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace transfer {

// The size of the DROPFILES header that opens a file list block.
inline constexpr std::size_t kDropFilesHeaderSize = 20;

// A file list block as the shell exchanges it (CF_HDROP): the 20-byte header (offset of the list
// 20, drop point 0,0, not in the non-client area, wide characters), then each path as UTF-16LE
// with its terminating zero, then one more zero character. Throws std::bad_alloc.
std::vector<std::uint8_t> DropFilesBlock(const std::vector<std::u16string>& paths);

}  // namespace transfer
