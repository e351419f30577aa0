/*
 * Converts UTF-8 to UTF-16LE bytes in one forward pass. Line ends are settled first; any other
 * byte is classified as a lead, its continuation bytes are folded in six bits at a time, and the
 * checked code point goes out as one or two units. The first fault ends the pass and drops the
 * output gathered so far.
 */
#include "i18n/pack_text.h"

namespace i18n {
namespace {

// Low byte first; unit must fit in 16 bits, since the casts drop anything higher.
void PutUnit(std::vector<std::uint8_t>& out, std::uint32_t unit) {
    out.push_back(static_cast<std::uint8_t>(unit & 0xFF));
    out.push_back(static_cast<std::uint8_t>(unit >> 8));
}

// Above U+FFFF a surrogate pair is written: U+1F600 leaves v = 0xF600, giving D83D and DE00, so
// bytes 3D D8 00 DE.
void PutCodePoint(std::vector<std::uint8_t>& out, std::uint32_t codePoint) {
    if (codePoint < 0x10000) {
        PutUnit(out, codePoint);
        return;
    }
    const std::uint32_t v = codePoint - 0x10000;
    PutUnit(out, 0xD800 + (v >> 10));
    PutUnit(out, 0xDC00 + (v & 0x3FF));
}

// Length of the sequence a lead byte opens, and the smallest value it may encode (anything smaller
// is an overlong form); 0 for a byte that cannot lead.
struct Lead {
    int length;
    std::uint32_t minimum;
    std::uint32_t bits;
};

Lead ClassifyLead(std::uint8_t byte) {
    if (byte < 0x80) return {1, 0, byte};
    if ((byte & 0xE0) == 0xC0) return {2, 0x80, byte & 0x1Fu};
    if ((byte & 0xF0) == 0xE0) return {3, 0x800, byte & 0x0Fu};
    if ((byte & 0xF8) == 0xF0) return {4, 0x10000, byte & 0x07u};
    return {0, 0, 0};
}

}  // namespace

std::optional<std::vector<std::uint8_t>> PackTextToUtf16(std::string_view utf8, std::string* error) {
    auto fail = [error](std::size_t offset, const char* what) -> std::optional<std::vector<std::uint8_t>> {
        if (error != nullptr) *error = "invalid UTF-8 at byte " + std::to_string(offset) + ": " + what;
        return std::nullopt;
    };

    std::size_t i = 0;
    // Skipped because the output gets its own mark below; keeping it would put a second U+FEFF in
    // the text.
    if (utf8.starts_with("\xEF\xBB\xBF")) i = 3;

    std::vector<std::uint8_t> out;
    // Two bytes per input byte cover everything but a lone LF, which grows from one byte to four;
    // the vector reallocates if those exceed the reserve.
    out.reserve(2 * utf8.size() + 2);
    out.push_back(0xFF);
    out.push_back(0xFE);
    while (i < utf8.size()) {
        const auto byte = static_cast<std::uint8_t>(utf8[i]);
        if (byte == '\r' && i + 1 < utf8.size() && utf8[i + 1] == '\n') {
            ++i;  // the LF below writes the CR again
            continue;
        }
        if (byte == '\n') {
            PutUnit(out, '\r');
            PutUnit(out, '\n');
            ++i;
            continue;
        }
        const Lead lead = ClassifyLead(byte);
        if (lead.length == 0) {
            return fail(i, byte < 0xC0 ? "stray continuation byte" : "bad lead byte");
        }
        // Keeps utf8[i + k] below in range; i is less than the size here, so the subtraction
        // cannot wrap.
        if (utf8.size() - i < static_cast<std::size_t>(lead.length)) return fail(i, "sequence cut off by the end");
        std::uint32_t codePoint = lead.bits;
        for (int k = 1; k < lead.length; ++k) {
            const auto next = static_cast<std::uint8_t>(utf8[i + k]);
            if ((next & 0xC0) != 0x80) return fail(i, "missing continuation byte");
            codePoint = (codePoint << 6) | (next & 0x3Fu);
        }
        // C0 80 decodes to 0, below the two-byte minimum of 0x80, and is refused here.
        if (codePoint < lead.minimum) return fail(i, "overlong form");
        if (codePoint >= 0xD800 && codePoint <= 0xDFFF) return fail(i, "surrogate code point");
        // Four-byte leads can reach past the limit: F4 90 80 80 decodes to 0x110000.
        if (codePoint > 0x10FFFF) return fail(i, "code point above U+10FFFF");
        PutCodePoint(out, codePoint);
        i += static_cast<std::size_t>(lead.length);
    }
    return out;
}

}  // namespace i18n
