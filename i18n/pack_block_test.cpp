/*
 * Checks the built-in language pack block and the text conversion behind it. The decoded block
 * must equal what PackTextToUtf16 makes of language_pack.txt, so a text changed without its block
 * fails here. The conversion is then tested by itself: line ends, the byte-order mark, UTF-8
 * sequences of different lengths, and the offset reported for invalid input.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "i18n/language_pack_block.h"
#include "i18n/lzari_decoder.h"
#include "i18n/pack_text.h"
#include "tests/test_files.h"

namespace {

using testing_files::Bytes;

// The program's buffer for the decoded pack; the text and two zero bytes after it must fit.
constexpr std::size_t kPackBuffer = 300000;

// The build passes the i18n source folder as a Linux path; Wine maps the Linux root to drive Z:.
std::filesystem::path LanguagePackText() {
    std::string folder = KELVASTO_I18N_SOURCE_DIR;
#ifdef _WIN32
    // Turns /src/i18n into Z:\src\i18n; a path without a leading slash gets no drive.
    if (!folder.empty() && folder[0] == '/') folder = "Z:" + folder;
    for (char& c : folder) {
        if (c == '/') c = '\\';
    }
#endif
    return std::filesystem::path(folder) / "language_pack.txt";
}

// Writes the low byte first and no byte-order mark, which callers handle themselves. A code point
// above U+FFFF is already two units here, so U+1F600 gives 3D D8 00 DE.
Bytes Utf16Le(std::u16string_view text) {
    Bytes out;
    for (const char16_t unit : text) {
        out.push_back(static_cast<std::uint8_t>(unit & 0xFF));
        out.push_back(static_cast<std::uint8_t>(unit >> 8));
    }
    return out;
}

TEST(LanguagePackBlock, DecodesToThePackText) {
    const Bytes source = testing_files::ReadBytes(LanguagePackText());
    std::string error;
    const auto expected = i18n::PackTextToUtf16(std::string(source.begin(), source.end()), &error);
    ASSERT_TRUE(expected.has_value()) << error;

    const std::span<const std::uint8_t> block = i18n::LanguagePackBlock();
    ASSERT_GE(block.size(), 4u);
    auto decoder = std::make_unique<i18n::LzariDecoder>();
    std::vector<std::uint8_t> buffer(kPackBuffer);
    decoder->SetSourceLength(block.size());
    decoder->SetSinkCapacity(buffer.size());
    EXPECT_EQ(decoder->DecodeFromMemory(block.data(), buffer.data()), 0);

    const std::uint32_t size = decoder->DeclaredSize();
    // At most 299998 bytes, which with the two zero bytes fill the buffer exactly. This must hold
    // before size is used as an offset into the buffer.
    ASSERT_LT(size, kPackBuffer - 1);
    ASSERT_EQ(size, expected->size());
    const Bytes decoded(buffer.begin(), buffer.begin() + size);
    EXPECT_EQ(decoded, *expected);

    // The mark takes 2 bytes and the closing ## with two line ends 6 units, or 12 bytes; the
    // checks below index both ends.
    ASSERT_GE(decoded.size(), 2u + 12u);
    EXPECT_EQ(decoded[0], 0xFF);
    EXPECT_EQ(decoded[1], 0xFE);
    EXPECT_EQ(Bytes(decoded.end() - 12, decoded.end()), Utf16Le(u"##\r\n\r\n"));
    EXPECT_EQ(size % 2, 0u);
}

TEST(PackText, ConvertsToUtf16WithMarkAndCrLf) {
    struct Case {
        const char* name;
        std::string utf8;
        std::u16string utf16;  // after the byte-order mark
    };
    // An LF gets a CR only if none stands before it, so CR CR LF passes unchanged. The NUL case
    // gives its lengths, since the NUL would otherwise end the string.
    const Case cases[] = {
        {"empty", "", u""},
        {"LF becomes CRLF", "a\nb\n", u"a\r\nb\r\n"},
        {"CRLF stays one line end", "a\r\nb\r\n\r\n", u"a\r\nb\r\n\r\n"},
        {"lone CR kept", "a\rb", u"a\rb"},
        {"CR CR LF", "a\r\r\n", u"a\r\r\n"},
        {"no final line end", "##", u"##"},
        {"UTF-8 mark dropped", "\xEF\xBB\xBFx\n", u"x\r\n"},
        {"two-byte form", "Gr\xC3\xB6\xC3\x9F!", u"Gr\u00F6\u00DF!"},
        {"three-byte form", "\xE2\x82\xAC \xE6\x97\xA5", u"\u20AC \u65E5"},
        {"four-byte form", "\xF0\x9F\x98\x80", u"\U0001F600"},
        {"largest code point", "\xF4\x8F\xBF\xBF", u"\U0010FFFF"},
        {"TAB and NUL pass", std::string("a\tb\0c", 5), std::u16string(u"a\tb\0c", 5)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        const auto converted = i18n::PackTextToUtf16(c.utf8, &error);
        ASSERT_TRUE(converted.has_value()) << error;
        Bytes expected = {0xFF, 0xFE};
        const Bytes body = Utf16Le(c.utf16);
        expected.insert(expected.end(), body.begin(), body.end());
        EXPECT_EQ(*converted, expected);
    }
}

TEST(PackText, RejectsInvalidUtf8WithItsOffset) {
    struct Case {
        const char* name;
        std::string utf8;
        std::size_t offset;
    };
    // The offset is where the bad sequence starts, not the byte that breaks it: C3 followed by (
    // reports 0. It counts input bytes, so the LF in the surrogate case counts once.
    const Case cases[] = {
        {"stray continuation", "ab\x80", 2},
        {"cut off at the end", "abc\xE2\x82", 3},
        {"missing continuation", "\xC3(x", 0},
        {"overlong slash", "x\xC0\xAF", 1},
        {"overlong three-byte", "\xE0\x80\xAF", 0},
        {"surrogate", "ok\n\xED\xA0\x80", 3},
        {"above U+10FFFF", "\xF4\x90\x80\x80", 0},
        {"five-byte lead", "\xF8\x88\x80\x80\x80", 0},
        {"FF byte", "a\xFF", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        EXPECT_FALSE(i18n::PackTextToUtf16(c.utf8, &error).has_value());
        // The colon closes the number, so an expected 1 does not match a reported 10.
        EXPECT_NE(error.find("at byte " + std::to_string(c.offset) + ":"), std::string::npos) << error;
        EXPECT_FALSE(i18n::PackTextToUtf16(c.utf8, nullptr).has_value());
    }
}

}  // namespace
