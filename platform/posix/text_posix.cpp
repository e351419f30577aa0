/*
 * Supplies lower-casing by code-point ranges, decoding of Windows-1252, and a fixed interface
 * language.
 */
#include "platform/text.h"

#include "platform/posix/cp1252.h"

namespace platform {
namespace {

// Maps a letter by its block's layout: a fixed distance, or neighbouring pairs. Where capitals are
// even, setting the low bit suffices (U+0100 to U+0101); where they are odd, 1 is added (U+0139 to
// U+013A). Other characters come back unchanged.
char16_t LowerChar(char16_t c) {
    if (c >= u'A' && c <= u'Z') return c + 32;
    if (c < 0xC0) return c;
    // U+00D7 is the multiplication sign, which has no lower case.
    if ((c >= 0xC0 && c <= 0xDE && c != 0xD7)) return c + 32;
    if (c >= 0x0100 && c <= 0x0137) return c | 1;  // pairs: even upper, odd lower (U+0130 maps to 'i')
    if (c >= 0x0139 && c <= 0x0148) return (c & 1) ? c + 1 : c;
    if (c >= 0x014A && c <= 0x0177) return c | 1;
    if (c == 0x0178) return 0x00FF;
    if (c >= 0x0179 && c <= 0x017E) return (c & 1) ? c + 1 : c;
    if (c >= 0x0391 && c <= 0x03AB && c != 0x03A2) return c + 32;
    if (c >= 0x0410 && c <= 0x042F) return c + 32;
    if (c >= 0x0400 && c <= 0x040F) return c + 80;
    return c;
}

}  // namespace

std::u16string LowerCase(std::u16string_view text) {
    std::u16string out(text);
    for (char16_t& c : out) {
        // U+0130 is caught first, since LowerChar would turn it into U+0131, the dotless i.
        c = c == 0x0130 ? u'i' : LowerChar(c);
    }
    return out;
}

std::u16string AnsiToWide(std::string_view text) {
    std::u16string out;
    out.reserve(text.size());
    for (const char ch : text) {
        // char may be signed, so the byte is made unsigned before it is compared or used as an
        // index.
        const auto byte = static_cast<unsigned char>(ch);
        out.push_back(byte >= 0x80 && byte <= 0x9F ? cp1252::kHighBytes[byte - 0x80] : static_cast<char16_t>(byte));
    }
    return out;
}

std::uint16_t UserDefaultUiLanguage() {
    return 0x0409;  // English (United States)
}

}  // namespace platform
