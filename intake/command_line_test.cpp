#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "intake/document_collection.h"
#include "intake/test_collection.h"

namespace {

using intake_tests::CollectionTest;
using intake_tests::Narrow;
using Paths = std::vector<std::u16string>;

TEST(SplitCommandLine, TakesQuotedPathsFirstThenTheBlankSeparatedRest) {
    struct Case {
        std::u16string line;
        Paths paths;
    };
    const Case cases[] = {
        {u"\"C:\\Docs\\Plan A.docx\" C:\\Docs\\b.docx", {u"c:\\docs\\plan a.docx", u"c:\\docs\\b.docx"}},
        // Quoted paths come first wherever they stand.
        {u"C:\\b.docx \"C:\\a b.docx\"", {u"c:\\a b.docx", u"c:\\b.docx"}},
        {u"\"A.docx\" \"B.docx\" \"C.docx\"", {u"a.docx", u"b.docx", u"c.docx"}},
        {u"\"a\"b\"c\"", {u"a", u"c", u"b"}},
        // The text around a quoted path closes up and is one field.
        {u"x\"a b\"y", {u"a b", u"xy"}},
        // An unquoted path with blanks falls apart.
        {u"C:\\My Docs\\x.docx", {u"c:\\my", u"docs\\x.docx"}},
        // Runs of blanks, leading and trailing blanks.
        {u"   a.docx     b.docx   ", {u"a.docx", u"b.docx"}},
        // An unpaired quote stays in the rest.
        {u"\"C:\\open end.docx", {u"\"c:\\open", u"end.docx"}},
        {u"\"a.docx\" \"b", {u"a.docx", u"\"b"}},
        // Empty and blank quoted paths give nothing; white space is trimmed off each path.
        {u"\"\" \"  \" a.docx", {u"a.docx"}},
        {u"\"  a.docx\t\"", {u"a.docx"}},
        {u"\"\"\"\"", {}},
        // Only the blank separates: a tab inside a field stays, around it is trimmed.
        {u"a.docx\tb.docx", {u"a.docx\tb.docx"}},
        {u"\ta.docx \r\n", {u"a.docx"}},
        {u"C:\\\u00C4RGER\\\u00DC.DOCX", {u"c:\\\u00E4rger\\\u00FC.docx"}},
        // Three characters or fewer name nothing; four are enough.
        {u"", {}},
        {u"a", {}},
        {u"a.b", {}},
        {u"\"a\"", {}},
        {u"   ", {}},
        {u"a.bc", {u"a.bc"}},
        {u"    ", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Narrow(c.line));
        EXPECT_EQ(intake::SplitCommandLine(c.line), c.paths);
    }
}

TEST(SplitCommandLine, ManyQuotedPathsAreTakenInOrder) {
    // A hand-off from another instance can be long: the quotes are paired in one pass.
    std::u16string line;
    Paths expected;
    for (int i = 0; i < 20000; ++i) {
        const std::u16string path = u"c:\\d\\" + intake_tests::Number(i) + u".docx";
        line += u"\"" + path + u"\" ";
        expected.push_back(path);
    }
    EXPECT_EQ(intake::SplitCommandLine(line), expected);
}

TEST_F(CollectionTest, CommandLineTakesEachPathInOrderAndRefreshesTheList) {
    fakeFiles_.AddFile(u"c:\\docs\\plan a.docx");
    fakeFiles_.AddFile(u"c:\\docs\\b.docx");
    scan_.SetNext(&tableScan_);
    scanAbort_ = true;

    Collection().TakeCommandLine(u"\"C:\\Docs\\Plan A.docx\" C:\\Docs\\b.docx");

    EXPECT_EQ(scan_.Paths(), (Paths{u"c:\\docs\\plan a.docx", u"c:\\docs\\b.docx"}));
    EXPECT_EQ(log_.With(u"lookup:"), (Paths{u"c:\\docs\\plan a.docx", u"c:\\docs\\b.docx"}));
    EXPECT_EQ(log_.With(u"refresh:"), Paths{u"2"});
    EXPECT_FALSE(scanAbort_.load());
    EXPECT_TRUE(shell_.asked.empty());
}

TEST_F(CollectionTest, ShortCommandLineTakesNothingButStillRefreshes) {
    for (const std::u16string line : {u"", u"a.b", u"\"a\""}) {
        SCOPED_TRACE(Narrow(line));
        fakeFiles_.AddFile(u"a.b");
        Collection().TakeCommandLine(line);
    }
    EXPECT_TRUE(log_.With(u"lookup:").empty());
    EXPECT_TRUE(scan_.Paths().empty());
    EXPECT_EQ(log_.With(u"refresh:"), (Paths{u"0", u"0", u"0"}));
}

TEST_F(CollectionTest, CommandLinePathsNotFoundGoToTheShell) {
    fakeFiles_.AddFile(u"c:\\my docs\\x.docx");
    shell_.items[u"c:\\my"] = {u"c:\\my docs\\x.docx"};

    Collection().TakeCommandLine(u"C:\\My Docs\\x.docx");

    // Neither piece of the unquoted path exists; the shell resolves the first to a child that does.
    EXPECT_EQ(shell_.asked, (Paths{u"c:\\my", u"docs\\x.docx"}));
    EXPECT_EQ(scan_.Paths(), Paths{u"c:\\my docs\\x.docx"});
    EXPECT_EQ(log_.With(u"refresh:").size(), 1u);
}

}  // namespace
