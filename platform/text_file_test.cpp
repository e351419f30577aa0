/*
 * Checks text file reading and writing against exact bytes in a scratch folder. The reading cases
 * cover both decodings, an empty file and a missing one. The writing cases compare the bytes in
 * memory, the bytes on disk and the text read back.
 */
#include "platform/text_file.h"

#include <gtest/gtest.h>

#include "tests/test_files.h"

using testing_files::Bytes;
using testing_files::ScratchFolder;

TEST(ReadTextFile, DecodesUtf16AfterTheByteOrderMarkAndAnsiOtherwise) {
    ScratchFolder folder;
    std::u16string text;

    // Longer than one 16384-byte chunk, so the chunks must join on a character boundary.
    Bytes utf16 = {0xFF, 0xFE};
    std::u16string expected;
    // 9000 units and the mark make 18002 bytes, which take more than one read.
    for (int i = 0; i < 9000; ++i) {
        // The euro sign has a high byte of 0x20, so a reader that dropped high bytes would fail.
        const char16_t c = i % 7 == 0 ? u'\u20AC' : static_cast<char16_t>(u'a' + i % 26);
        expected.push_back(c);
        utf16.push_back(static_cast<std::uint8_t>(c & 0xFF));
        utf16.push_back(static_cast<std::uint8_t>(c >> 8));
    }
    ASSERT_TRUE(platform::ReadTextFile(folder.Write(u"wide.txt", utf16), &text));
    EXPECT_EQ(text, expected);

    // The expected character holds where the ANSI code page maps 0xE9 to U+00E9, as Windows-1252
    // does.
    ASSERT_TRUE(platform::ReadTextFile(folder.Write(u"narrow.txt", Bytes{'1', '=', 0xE9, '\r', '\n'}), &text));
    EXPECT_EQ(text, u"1=\u00E9\r\n");

    // FE FF is not the mark this reader knows: the bytes are narrow text.
    ASSERT_TRUE(platform::ReadTextFile(folder.Write(u"be.txt", Bytes{0xFE, 0xFF}), &text));
    EXPECT_EQ(text, u"\u00FE\u00FF");

    // An empty file is a success, unlike a missing one.
    ASSERT_TRUE(platform::ReadTextFile(folder.Write(u"empty.txt", Bytes{}), &text));
    EXPECT_TRUE(text.empty());
}

TEST(ReadTextFile, MissingFileGivesFalseAndAnEmptyText) {
    ScratchFolder folder;
    std::u16string text = u"left over";
    EXPECT_FALSE(platform::ReadTextFile(testing_files::ToProgramPath(folder.Path() / "absent.txt"), &text));
    EXPECT_TRUE(text.empty());
}

TEST(WriteUtf16LeFile, WritesTheMarkAndLowBytesFirstAndReadsBackAsWritten) {
    ScratchFolder folder;
    const std::u16string path = testing_files::ToProgramPath(folder.Path() / "out.txt");
    // U+1F600 is the surrogate pair D83D DE00, stored as 3D D8 00 DE. Empty text still writes the
    // mark.
    const struct {
        std::u16string_view text;
        Bytes bytes;
    } cases[] = {
        {u"", {0xFF, 0xFE}},
        {u"1=\u00E9\r\n", {0xFF, 0xFE, '1', 0, '=', 0, 0xE9, 0, '\r', 0, '\n', 0}},
        {u"\u20AC\U0001F600", {0xFF, 0xFE, 0xAC, 0x20, 0x3D, 0xD8, 0x00, 0xDE}},
    };
    // The path stays the same, so from the second case on the write replaces an existing file.
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.text.size() << " units");
        EXPECT_EQ(platform::Utf16LeFileBytes(c.text), c.bytes);
        ASSERT_TRUE(platform::WriteUtf16LeFile(path, c.text));
        EXPECT_EQ(testing_files::ReadBytes(folder.Path() / "out.txt"), c.bytes);
        std::u16string text = u"left over";
        ASSERT_TRUE(platform::ReadTextFile(path, &text));
        EXPECT_EQ(text, c.text);
    }
}
