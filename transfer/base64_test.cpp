/*
 * Checks the Base64 encoder in two ways: against fixed pairs of bytes and text, and by decoding
 * its output for inputs of 0 to 599 bytes. The decoder shares no code or table with the encoder,
 * so a mistake in one can't be hidden by the same mistake in the other.
 */
#include "transfer/base64.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::uint8_t> Bytes(std::string_view text) { return {text.begin(), text.end()}; }

TEST(EncodeBase64, GivesTheStandardTextWithPadding) {
    // The test vectors of RFC 4648, section 10, and bytes that use the last characters of the alphabet.
    const struct {
        std::vector<std::uint8_t> bytes;
        std::u16string text;
    } cases[] = {
        {Bytes(""), u""},
        {Bytes("f"), u"Zg=="},
        {Bytes("fo"), u"Zm8="},
        {Bytes("foo"), u"Zm9v"},
        {Bytes("foob"), u"Zm9vYg=="},
        {Bytes("fooba"), u"Zm9vYmE="},
        {Bytes("foobar"), u"Zm9vYmFy"},
        {{0x00}, u"AA=="},
        {{0xFF}, u"/w=="},
        {{0xFB, 0xFF}, u"+/8="},
        {{0xFF, 0xFF, 0xFF}, u"////"},
        {{0x00, 0x10, 0x83, 0x10, 0x51, 0x87}, u"ABCDEFGH"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(std::string(test.text.begin(), test.text.end()));
        EXPECT_EQ(transfer::EncodeBase64(test.bytes), test.text);
    }
}

// Decodes standard Base64 independently of the encoder: each character's value by its place in the
// alphabet, four characters to three bytes, "=" ends the data.
std::vector<std::uint8_t> Decode(const std::u16string& text) {
    const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::vector<std::uint8_t> bytes;
    std::uint32_t bits = 0;
    int count = 0;
    for (const char16_t c : text) {
        if (c == u'=') break;
        const std::size_t value = alphabet.find(static_cast<char>(c));
        EXPECT_NE(value, std::string::npos);
        // Used bits are not cleared: they move out at the top, and the cast to a byte drops what
        // lies above the eight wanted. For "Zg==", 25 and 32 give 1632 with 12 bits; shifted right
        // by 4 that is 102, the letter f.
        bits = bits << 6 | static_cast<std::uint32_t>(value);
        count += 6;
        if (count >= 8) {
            count -= 8;
            bytes.push_back(static_cast<std::uint8_t>(bits >> count));
        }
    }
    return bytes;
}

TEST(EncodeBase64, EveryByteValueAndLengthRoundTripsWithoutLineBreaks) {
    std::vector<std::uint8_t> bytes;
    // The input grows after the checks, so the first round tests the empty input and all three
    // remainders of a division by 3 come up in turn.
    for (int length = 0; length < 600; ++length) {
        SCOPED_TRACE(length);
        const std::u16string text = transfer::EncodeBase64(bytes);
        ASSERT_EQ(text.size(), (bytes.size() + 2) / 3 * 4);
        EXPECT_EQ(text.find_first_of(u"\r\n"), std::u16string::npos);
        EXPECT_EQ(Decode(text), bytes);
        // 7 shares no factor with 256, so the appended bytes run through all 256 values before
        // they repeat.
        bytes.push_back(static_cast<std::uint8_t>(length * 7 + 3));
    }
}

}  // namespace
