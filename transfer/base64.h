#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace transfer {

// The standard Base64 text of the bytes (alphabet A-Z a-z 0-9 + /, "=" padding, no line breaks).
// Throws std::bad_alloc when the text does not fit in memory.
std::u16string EncodeBase64(std::span<const std::uint8_t> bytes);

}  // namespace transfer
