/*
 * Checks zero padding, lower-case digits, input order and the empty text for no ids.
 */
#include "imaging/property_ids.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(FormatPropertyTagIds, EightLowerCaseDigitsPerLineInOrder) {
    const std::vector<std::uint32_t> ids{0x010F, 0xABCDEF12u, 0, 0x5100};
    EXPECT_EQ(imaging::FormatPropertyTagIds(ids), u"0000010f\nabcdef12\n00000000\n00005100\n");
    EXPECT_EQ(imaging::FormatPropertyTagIds({}), u"");
}

}  // namespace
