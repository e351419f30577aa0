#include "catalogue/format_size.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "platform/utf.h"

// Under Wine the numbers go through GetNumberFormatW in the user's locale, English (United States)
// there as in the native stand-in, so both builds expect the same texts.
namespace {

TEST(FormatSize, ChoosesUnitByDecimalThresholdAndScalesInBinaryUnits) {
    struct Case {
        std::uint64_t bytes;
        std::u16string text;
    };
    const Case cases[] = {
        {0, u"0.0 byte"},
        {512, u"512.0 byte"},
        {999, u"999.0 byte"},
        {1000, u"1.0 KB"},  // q = 100, 0.9765625 printed "0.98", rounded up to one digit
        {1536, u"1.5 KB"},
        {999'999, u"977.0 KB"},
        {1'000'000, u"1.0 MB"},  // q = 100, 0.95 MB printed "0.95", rounded up
        {1'048'576, u"1.0 MB"},
        {250'000'000, u"238.0 MB"},  // q >= 10000: the fraction is dropped before grouping
        {999'999'999, u"954.0 MB"},
        {2'500'000'000, u"2.3 GB"},
        {20'000'000'000'000, u"18,626.0 GB"},
        {UINT64_MAX, u"17,179,869,184.0 GB"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        EXPECT_EQ(catalogue::FormatSize(c.bytes), c.text);
    }
}

TEST(GroupNumber, GroupsThousandsAndRoundsToOneDigit) {
    struct Case {
        std::u16string number;
        std::u16string text;
    };
    const Case cases[] = {
        {u"0.99", u"1.0"},
        {u"0.94", u"0.9"},
        {u"9.96", u"10.0"},
        // A carry that adds a digit ("999.95") is left out: Wine's GetNumberFormatW does not regroup
        // it ("1000.0"), and FormatSize never prints such a text.
        {u"1999.96", u"2,000.0"},
        {u"1234567", u"1,234,567.0"},
        {u"1234.56", u"1,234.6"},
        {u"12", u"12.0"},
        {u"-1.25", u"-1.3"},
        // Not a number text: left as it is.
        {u"abc", u"abc"},
        {u"1.2.3", u"1.2.3"},
        {u"", u""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(platform::Utf16ToUtf8(c.number));
        EXPECT_EQ(catalogue::GroupNumber(c.number), c.text);
    }
}

}  // namespace
