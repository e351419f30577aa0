/*
 * Encodes bytes as padded Base64 by packing three of them into a 24-bit number and reading that
 * back as four 6-bit indexes into the alphabet.
 */
#include "transfer/base64.h"

namespace transfer {
namespace {

constexpr char16_t kAlphabet[] = u"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

}  // namespace

std::u16string EncodeBase64(std::span<const std::uint8_t> bytes) {
    // Rounds up without adding to the size first, which could overflow: 4 bytes give 1 + 1 = 2
    // groups, so 8 characters.
    const std::size_t groups = bytes.size() / 3 + (bytes.size() % 3 != 0 ? 1 : 0);
    std::u16string text(groups * 4, u'=');
    std::size_t in = 0;
    std::size_t out = 0;
    for (; in + 3 <= bytes.size(); in += 3, out += 4) {
        // The bytes of "foo" make 0x666F6F, whose 6-bit parts 25, 38, 61 and 47 select Z, m, 9 and
        // v.
        const std::uint32_t value = std::uint32_t{bytes[in]} << 16 | std::uint32_t{bytes[in + 1]} << 8 | bytes[in + 2];
        text[out] = kAlphabet[value >> 18];
        text[out + 1] = kAlphabet[(value >> 12) & 0x3F];
        text[out + 2] = kAlphabet[(value >> 6) & 0x3F];
        text[out + 3] = kAlphabet[value & 0x3F];
    }
    const std::size_t left = bytes.size() - in;
    if (left > 0) {
        // The missing bytes count as zeros; their characters stay "=".
        const std::uint32_t value =
            std::uint32_t{bytes[in]} << 16 | (left == 2 ? std::uint32_t{bytes[in + 1]} << 8 : 0);
        text[out] = kAlphabet[value >> 18];
        text[out + 1] = kAlphabet[(value >> 12) & 0x3F];
        if (left == 2) text[out + 2] = kAlphabet[(value >> 6) & 0x3F];
    }
    return text;
}

}  // namespace transfer
