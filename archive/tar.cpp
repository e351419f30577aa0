#include "archive/tar.h"

#include <algorithm>
#include <limits>
#include <string_view>

#include "platform/text.h"

namespace archive {
namespace {

constexpr std::size_t kNameWidth = 100;
constexpr std::size_t kSizeOffset = 124;
constexpr std::size_t kSizeWidth = 12;
constexpr std::size_t kChecksumOffset = 148;
constexpr std::size_t kChecksumWidth = 8;
constexpr std::size_t kTypeOffset = 156;

bool IsBlank(std::uint8_t c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// The octal value of a field, saturated at the largest 64-bit value. A 12-byte size field holds up to
// 36 bits, but the width is the caller's, so the value is checked before every shift.
std::uint64_t ParseOctalWide(const std::uint8_t* field, std::size_t width) {
    constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
    std::size_t i = 0;
    while (i < width && IsBlank(field[i])) ++i;
    std::uint64_t value = 0;
    for (; i < width && field[i] >= '0' && field[i] <= '7'; ++i) {
        if (value > (kMax >> 3)) return kMax;
        value = (value << 3) | static_cast<std::uint64_t>(field[i] - '0');
    }
    return value;
}

// A whole, valid header starts at offset.
bool HeaderAt(const std::uint8_t* data, std::uint64_t length, std::uint64_t offset) {
    return offset <= length && length - offset >= kTarBlockSize && TarHeaderValid(data + offset);
}

// The offset of the header after the (whole) one at offset: past the entry's data and its padding to a
// multiple of 512. When the data reaches the end, the result is the length, where no header fits.
std::uint64_t NextHeader(const std::uint8_t* data, std::uint64_t length, std::uint64_t offset) {
    const std::uint64_t dataStart = offset + kTarBlockSize;
    const std::uint64_t left = length - dataStart;
    const std::uint64_t size = ParseOctalWide(data + offset + kSizeOffset, kSizeWidth);
    if (size >= left) return length;
    const std::uint64_t padding = (kTarBlockSize - size % kTarBlockSize) % kTarBlockSize;
    if (padding >= left - size) return length;
    return dataStart + size + padding;
}

}  // namespace

std::uint32_t ParseOctal(const std::uint8_t* field, std::size_t width) {
    if (field == nullptr) return 0;
    const std::uint64_t value = ParseOctalWide(field, width);
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(value, std::numeric_limits<std::uint32_t>::max()));
}

bool TarHeaderValid(const std::uint8_t* header) {
    if (header == nullptr) return false;
    std::uint32_t sum = 0;
    for (std::size_t i = 0; i < kTarBlockSize; ++i) {
        const bool inChecksum = i >= kChecksumOffset && i < kChecksumOffset + kChecksumWidth;
        sum += inChecksum ? std::uint32_t{' '} : std::uint32_t{header[i]};
    }
    return sum == ParseOctalWide(header + kChecksumOffset, kChecksumWidth);
}

std::uint32_t TarCount(const std::uint8_t* data, std::size_t length) {
    if (data == nullptr) return 0;
    std::uint32_t count = 0;
    std::uint64_t offset = 0;
    while (count < std::numeric_limits<std::uint32_t>::max() && HeaderAt(data, length, offset)) {
        ++count;
        offset = NextHeader(data, length, offset);
    }
    return count;
}

TarFindResult TarFind(const std::uint8_t* data, std::size_t length, std::int32_t index, TarEntry* entry) {
    if (data == nullptr) length = 0;
    std::uint64_t offset = 0;
    for (std::int32_t i = 0; i < index; ++i) {
        if (!HeaderAt(data, length, offset)) return TarFindResult::kEarlierHeaderInvalid;
        offset = NextHeader(data, length, offset);
    }
    if (!HeaderAt(data, length, offset)) return TarFindResult::kWantedHeaderInvalid;
    if (entry != nullptr) {
        const std::uint8_t* header = data + offset;
        const std::uint64_t left = length - offset - kTarBlockSize;
        const std::uint64_t declared = ParseOctalWide(header + kSizeOffset, kSizeWidth);
        const std::uint8_t* nameEnd = std::find(header, header + kNameWidth, std::uint8_t{0});
        entry->data = header + kTarBlockSize;
        // Cut to the bytes that remain; the remainder fits 32 bits whenever the declared size does.
        entry->size = static_cast<std::uint32_t>(
            std::min({declared, left, std::uint64_t{std::numeric_limits<std::uint32_t>::max()}}));
        entry->truncated = declared > left;
        entry->declaredSize = declared;
        entry->isFile = header[kTypeOffset] == '0' || header[kTypeOffset] == 0;
        entry->name = platform::AnsiToWide(
            std::string_view(reinterpret_cast<const char*>(header), static_cast<std::size_t>(nameEnd - header)));
    }
    return TarFindResult::kFound;
}

}  // namespace archive
