/*
 * Narrows UTF-16 text to Windows-1252, replacing what does not fit with a question mark.
 */
#include "platform/ansi.h"

#include "platform/posix/cp1252.h"

namespace platform {
namespace {

// ASCII and A0 to FF have the same value in both encodings. The rest is searched in the table for
// bytes 80 to 9F, where the index gives the byte: the euro sign is found at index 0 and becomes
// 0x80.
char NarrowChar(char16_t c) {
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return static_cast<char>(c);
    for (int i = 0; i < 32; ++i) {
        if (cp1252::kHighBytes[i] == c) return static_cast<char>(0x80 + i);
    }
    return '?';
}

}  // namespace

std::string WideToAnsi(std::u16string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        // A surrogate pair is one character, and one "?".
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000) ++i;
        out.push_back(NarrowChar(c));
    }
    return out;
}

}  // namespace platform
