/*
 * Checks both conversion directions, first with valid text from one to four UTF-8 bytes per
 * character, then with malformed sequences.
 */
#include "platform/utf.h"

#include <gtest/gtest.h>

TEST(Utf, RoundTripsEveryPlane) {
    const std::u16string text = u"a\u00e9\u20ac\U0001F600\u4e2d";
    EXPECT_EQ(platform::Utf8ToUtf16(platform::Utf16ToUtf8(text)), text);
    EXPECT_EQ(platform::Utf16ToUtf8(u"\u00e9"), "\xc3\xa9");
}

TEST(Utf, MalformedInputBecomesReplacementCharacters) {
    struct Case {
        const char* utf8;
        std::u16string expected;
    };
    // A bad sequence yields one U+FFFD as a whole, not one for each of its bytes.
    const Case cases[] = {
        {"\xc3", u"\uFFFD"},             // cut short
        {"\xc0\xaf", u"\uFFFD"},         // overlong '/'
        {"\xed\xa0\x80", u"\uFFFD"},     // surrogate
        {"\xff" "a", u"\uFFFDa"},        // invalid lead byte
        {"\xe2\x82" "a", u"\uFFFDa"},    // continuation missing
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.utf8);
        EXPECT_EQ(platform::Utf8ToUtf16(c.utf8), c.expected);
    }
    // EF BF BD is U+FFFD in UTF-8.
    EXPECT_EQ(platform::Utf16ToUtf8(std::u16string(1, char16_t(0xD800))), "\xef\xbf\xbd");
}
