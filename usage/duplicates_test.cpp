/*
 * Checks grouping by key, confirmation by bytes and the early stop on small hand-made rows. The
 * read callbacks record or count their calls, because which rows are read is part of what is
 * tested.
 */
#include "usage/duplicates.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace usage {
namespace {

TEST(Duplicates, CandidatesShareCrcAndSize) {
    const std::vector<ContentKey> rows = {{10, 1}, {10, 2}, {10, 1}, {11, 1}, {10, 2}, {10, 1}};
    // Row 4 has the key of row 1 and row 5 that of row 0; row 3 differs from row 0 in size only.
    EXPECT_EQ(CandidateFirstRows(rows), (std::vector<int>{0, 1, 0, 3, 1, 0}));
    EXPECT_EQ(CandidateGroupCount(rows), 3);
    EXPECT_TRUE(CandidateFirstRows({}).empty());
    EXPECT_EQ(CandidateGroupCount({}), 0);
}

TEST(Duplicates, BytesDecideWithinACandidateGroup) {
    // Rows 0, 2, 3 and 5 share CRC-32 and size, but row 3 has other bytes (a collision) and row 5
    // cannot be read; row 4 is alone and is never read.
    const std::vector<ContentKey> rows = {{3, 7}, {4, 9}, {3, 7}, {3, 7}, {5, 1}, {3, 7}, {4, 9}};
    const std::map<int, std::string> bytes = {{0, "abc"}, {1, "wxyz"}, {2, "abc"}, {3, "abd"}, {6, "wxyz"}};
    std::vector<int> read;
    const std::vector<int> first = ConfirmedFirstRows(rows, [&](int row, std::vector<std::uint8_t>* out) {
        read.push_back(row);
        const auto found = bytes.find(row);
        if (found == bytes.end()) return false;
        out->assign(found->second.begin(), found->second.end());
        return true;
    });
    EXPECT_EQ(first, (std::vector<int>{0, 1, 0, 3, 4, 5, 1}));
    EXPECT_EQ(std::count(read.begin(), read.end(), 4), 0);
    // Rows 0, 2, 3 and 5 of one group and rows 1 and 6 of the other, each read once.
    EXPECT_EQ(read.size(), 6u);
}

TEST(Duplicates, StopEndsTheComparison) {
    const std::vector<ContentKey> rows = {{1, 1}, {1, 1}};
    int reads = 0;
    // The stop is asked before each read: false at zero reads, then true after row 0, so row 1 is
    // never read.
    const std::vector<int> first = ConfirmedFirstRows(
        rows,
        [&](int, std::vector<std::uint8_t>* out) {
            ++reads;
            out->assign(1, 0);
            return true;
        },
        [&] { return reads == 1; });
    EXPECT_TRUE(first.empty());
    EXPECT_EQ(reads, 1);
}

}  // namespace
}  // namespace usage
