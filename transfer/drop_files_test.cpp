/*
 * Checks the file list block by reading it back as a receiver would: Word fetches header fields,
 * and ReadPaths starts at the offset stored in the header and collects strings until it meets an
 * empty one. The cases are two paths, and no path at all.
 */
#include "transfer/drop_files.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

std::uint32_t Word(const std::vector<std::uint8_t>& block, std::size_t at) {
    return std::uint32_t{block[at]} | std::uint32_t{block[at + 1]} << 8 | std::uint32_t{block[at + 2]} << 16 |
           std::uint32_t{block[at + 3]} << 24;
}

// The paths of a block read back the way the shell reads a wide file list.
std::vector<std::u16string> ReadPaths(const std::vector<std::uint8_t>& block) {
    std::vector<std::u16string> paths;
    std::size_t at = Word(block, 0);
    std::u16string path;
    // A unit needs two bytes, so a block without its closing zero character ends the loop instead
    // of being read past its end.
    while (at + 1 < block.size()) {
        const char16_t c = static_cast<char16_t>(block[at] | block[at + 1] << 8);
        at += 2;
        if (c != 0) {
            path += c;
            continue;
        }
        // A zero with no characters before it is the empty string that closes the list.
        if (path.empty()) break;
        paths.push_back(std::move(path));
        // A moved-from string has an unspecified value, so it is emptied before the next path is
        // collected.
        path.clear();
    }
    return paths;
}

TEST(DropFilesBlock, HeaderThenWidePathsThenAnEmptyString) {
    // The second path has a character above 0xFF, so the high byte of a unit is tested as well.
    const std::vector<std::u16string> paths{u"C:\\t\\Kelvasto\\Tmp_img\\image1.png", u"C:\\t\\\u00e4\u4e2d.jpeg"};
    const std::vector<std::uint8_t> block = transfer::DropFilesBlock(paths);
    ASSERT_EQ(block.size(), 20u + 2 * (paths[0].size() + 1) + 2 * (paths[1].size() + 1) + 2);
    EXPECT_EQ(Word(block, 0), 20u);  // offset of the list
    EXPECT_EQ(Word(block, 4), 0u);   // drop point
    EXPECT_EQ(Word(block, 8), 0u);
    EXPECT_EQ(Word(block, 12), 0u);  // not in the non-client area
    EXPECT_EQ(Word(block, 16), 1u);  // wide characters
    EXPECT_EQ(ReadPaths(block), paths);
    // The last four bytes are the terminator of the last path and the closing zero character.
    EXPECT_EQ(block[block.size() - 1], 0);
    EXPECT_EQ(block[block.size() - 2], 0);
    EXPECT_EQ(block[block.size() - 3], 0);
    EXPECT_EQ(block[block.size() - 4], 0);
}

TEST(DropFilesBlock, NoPathsIsTheHeaderAndTheEnd) {
    const std::vector<std::uint8_t> block = transfer::DropFilesBlock({});
    ASSERT_EQ(block.size(), 22u);
    EXPECT_EQ(Word(block, 0), 20u);
    EXPECT_TRUE(ReadPaths(block).empty());
}

}  // namespace
