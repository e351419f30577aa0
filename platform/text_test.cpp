/*
 * Checks lower-casing of UTF-16 text and the widening of ANSI bytes against fixed expected
 * strings.
 */
#include "platform/text.h"

#include <gtest/gtest.h>

// Holds for the Windows system functions and for the native stand-in alike.
TEST(Text, LowerCasesLatinGreekAndCyrillic) {
    EXPECT_EQ(platform::LowerCase(u"IMAGE1.PNG"), u"image1.png");
    EXPECT_EQ(platform::LowerCase(u"\u00C4RGER \u0152UVRE"), u"\u00E4rger \u0153uvre");
    EXPECT_EQ(platform::LowerCase(u"\u0391\u0392\u0393 \u0416\u0401"), u"\u03B1\u03B2\u03B3 \u0436\u0451");
    // Characters without a lower-case form, here a multiplication sign, an ideograph and a digit,
    // must come back unchanged.
    EXPECT_EQ(platform::LowerCase(u"\u00D7\u4E2D1"), u"\u00D7\u4E2D1");
}

TEST(Text, AnsiBytesWidenThroughTheCodePage) {
    EXPECT_EQ(platform::AnsiToWide("plan.docx"), u"plan.docx");
    EXPECT_EQ(platform::AnsiToWide(std::string_view("\x80\xe9", 2)), u"\u20AC\u00E9");
}
