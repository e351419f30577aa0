/*
 * Checks how item keys become file names for a drag, in the order the code builds them: the cut at
 * a separator, the safe-name rule, then whole records with numbered duplicates. The cases are
 * plain strings compared with fixed results, so the documents they name need not exist.
 */
#include "transfer/drag_records.h"

#include <gtest/gtest.h>

namespace {

// A backslash decides the cut even when a slash stands later in the text, which is why the first
// case keeps its inner folders. A text that ends in its separator gives an empty name.
TEST(NameAfterLastSeparator, BackslashFirstThenSlashThenWholeText) {
    const struct {
        std::u16string_view text;
        std::u16string_view name;
    } cases[] = {
        {u"c:\\docs\\a.docx\\word/media/image1.png", u"word/media/image1.png"},
        {u"word/media/image1.png", u"image1.png"},
        {u"image1.png", u"image1.png"},
        {u"c:\\docs\\", u""},
        {u"", u""},
    };
    for (const auto& test : cases) {
        EXPECT_EQ(transfer::NameAfterLastSeparator(test.text), test.name);
    }
}

// The first cut removes the document's path and the second the folders inside it; where no
// separator is left, the second changes nothing. A name with nothing usable in it, such as ".." or
// an empty one, becomes "image".
TEST(DragFileName, EntryFileNameThroughTheUnsafeNameRule) {
    const struct {
        std::u16string_view key;
        std::u16string_view name;
    } cases[] = {
        {u"c:\\docs\\a.docx\\word/media/image1.png", u"image1.png"},
        {u"c:\\docs\\a.docx\\image1.png", u"image1.png"},
        // An alternate data stream, a device, forbidden characters, trailing dots and blanks.
        {u"c:\\d\\a.docx\\word/media/x.png:evil", u"x.png_evil"},
        {u"c:\\d\\a.docx\\word/media/con.png", u"_con.png"},
        {u"c:\\d\\a.docx\\word/media/lpt1", u"_lpt1"},
        {u"c:\\d\\a.docx\\word/media/a<b>|?*\".png", u"a_b_____.png"},
        {u"c:\\d\\a.docx\\word/media/a.png. . ", u"a.png"},
        {u"c:\\d\\a.docx\\word/media/..", u"image"},
        {u"c:\\d\\a.docx\\word/media/", u"image"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(std::string(test.key.begin(), test.key.end()));
        EXPECT_EQ(transfer::DragFileName(test.key), test.name);
    }
}

// Traced from the last key, IMAGE1.PNG is free and keeps its case, and the entry really called
// image1 (1).png is free too. The image1.png of b.docx then finds both the bare name and number 1
// taken and becomes image1 (2).png, which leaves number 3 for the one of a.docx.
TEST(MakeDragRecords, SameEntryNamesGetNumberedFilesOfTheirOwn) {
    const std::vector<std::u16string> keys{
        u"c:\\d\\a.docx\\word/media/image1.png", u"c:\\d\\b.docx\\word/media/image1.png",
        u"c:\\d\\c.pptx\\ppt/media/image2.jpeg", u"c:\\d\\d.docx\\word/media/image1 (1).png",
        u"c:\\d\\e.docx\\word/media/IMAGE1.PNG", u"c:\\d\\f.docx\\word/media/readme",
        u"c:\\d\\g.docx\\word/media/readme"};
    const std::vector<transfer::DragRecord> records = transfer::MakeDragRecords(keys, u"C:\\t\\Kelvasto\\Tmp_img\\");
    // Named from the last key to the first, as the export names them.
    const std::u16string names[] = {u"image1 (3).png", u"image1 (2).png", u"image2.jpeg", u"image1 (1).png",
                                    u"IMAGE1.PNG",     u"readme (1)",     u"readme"};
    // Stops the test on a wrong count, because the loop uses the same index for the records, the
    // names and the keys.
    ASSERT_EQ(records.size(), keys.size());
    for (std::size_t i = 0; i < records.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(records[i].fileName, names[i]);
        EXPECT_EQ(records[i].fullPath, u"C:\\t\\Kelvasto\\Tmp_img\\" + names[i]);
        EXPECT_EQ(records[i].itemKey, keys[i]);
        EXPECT_EQ(records[i].ordinal, static_cast<int>(i));
    }
}

}  // namespace
