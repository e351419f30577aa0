#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace i18n {

// Compresses input as the published LZARI encoder does (ring buffer 4096, longest match 60, shortest
// match 3, 15-bit coder precision): the size as 4 bytes little-endian, then the bit stream, most
// significant bit first. Used when the program is built and in tests; the program never compresses.
// Input of 4 GiB or more does not fit the size field and gives an empty result.
std::vector<std::uint8_t> LzariEncode(std::span<const std::uint8_t> input);

}  // namespace i18n
