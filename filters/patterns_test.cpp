#include "filters/patterns.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "platform/utf.h"
#include "tests/test_files.h"

namespace {

using filters::PatternSet;

// The set a list text turns into.
PatternSet ParsedSet(std::u16string text) {
    PatternSet set;
    filters::ParsePatternList(set, text);
    return set;
}

using testing_files::Narrow;

TEST(PatternList, NormalisesSeparatorsCaseOrderAndDuplicates) {
    struct Case {
        std::u16string text;
        std::u16string normal;
        PatternSet set;
    };
    const Case cases[] = {
        // The blank after the comma stays part of the pattern.
        {u"*.PNG, *.Jpg", u" *.jpg;*.png", {u" *.jpg", u"*.png"}},
        {u"*;*.png", u"*;*.png", {u"*", u"*.png"}},
        {u";;", u"", {}},
        {u"", u"", {}},
        {u",", u"", {}},
        {u"*", u"*", {}},
        {u"*,*;*", u"*", {}},  // duplicates collapse into a lone "*"
        {u"**", u"**", {u"**"}},
        {u"b;a;B;A;a", u"a;b", {u"a", u"b"}},
        {u", ", u" ", {u" "}},
        // Plain code-unit order, after lower-casing: "_" (0x5F) before "a" (0x61), "z" before U+00E9.
        {u"_x;X", u"_x;x", {u"_x", u"x"}},
        {u"\u00C9.png;z.png", u"z.png;\u00E9.png", {u"z.png", u"\u00E9.png"}},
        {u"IMAGE[A-Z].PNG;\\*", u"\\*;image[a-z].png", {u"\\*", u"image[a-z].png"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Narrow(c.text));
        PatternSet set = {u"left over"};
        std::u16string text = c.text;
        filters::ParsePatternList(set, text);
        EXPECT_EQ(text, c.normal);
        EXPECT_EQ(set, c.set);

        // The normal form is a fixed point.
        PatternSet again;
        std::u16string normal = text;
        filters::ParsePatternList(again, normal);
        EXPECT_EQ(normal, c.normal);
        EXPECT_EQ(again, c.set);
    }
}

TEST(MatchesFilter, TestsTheLowerCasedFileName) {
    struct Case {
        std::u16string list;
        std::u16string name;
        bool matches;
    };
    const Case cases[] = {
        {u"*.PNG, *.Jpg", u"photo.png", true},
        {u"*.PNG, *.Jpg", u"PHOTO.PNG", true},
        {u"*.PNG, *.Jpg", u"photo.jpg", false},  // the member is " *.jpg"
        {u"*.PNG, *.Jpg", u"x\\ photo.jpg", true},
        {u"*;*.png", u"notes.txt", true},
        {u";;", u"anything", true},
        {u"image?.png", u"image1.png", true},
        {u"image?.png", u"image10.png", false},
        {u"image[0-4].png", u"image3.png", true},
        {u"image[0-4].png", u"image7.png", false},
        {u"[^a]*", u"banana.png", true},
        {u"[^a]*", u"apple.png", false},
        {u"[^a]*", u"Apple.png", false},
        {u"[^a]*", u"c:\\a\\b.png", true},
        {u"*.docx", u"C:\\Docs\\PLAN.DOCX", true},
        {u"\u00C4rger*", u"c:\\x\\\u00C4RGER.docx", true},
        // Only the part after the last "\" and the last "/" is tested.
        {u"*docx*", u"c:\\Reports\\docx\\plan.xlsx", false},
        {u"*docx*", u"c:\\Reports\\plan.docx", true},
        {u"*.png", u"word/media/image1.png", true},
        {u"word*", u"word/media/image1.png", false},
        {u"*b*", u"a/b\\c.png", false},
        {u"*sub*", u"c:\\dir\\sub/x.png", false},
        {u"x.png", u"c:\\dir\\sub/x.png", true},
        {u"*.docx", u"c:\\docs\\", false},
        // A lone pattern without a star is a substring test; two patterns are not widened.
        {u"media", u"c:\\docs\\Mediaplan.docx", true},
        {u"plan", u"c:\\docs\\Mediaplan.docx", true},
        {u"media;plan", u"c:\\docs\\Mediaplan.docx", false},
        {u"media", u"word/media/image1.png", false},
        {u"?", u"a", true},
        {u"?", u"", false},
        // The widening also puts a star after a trailing "\", which then escapes it: "*a\*" is
        // then a test for names ending in "a*".
        {u"a\\", u"a.png", false},
        {u"a\\", u"a*b", false},
        {u"a\\", u"xa*", true},
        // A malformed pattern counts as a match, once the matcher reaches it.
        {u"*.png;[a", u"x.jpg", true},
        {u"*.png;x[", u"y.jpg", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Narrow(c.list) + " vs " + Narrow(c.name));
        EXPECT_EQ(filters::MatchesFilter(c.name, ParsedSet(c.list)), c.matches);
    }
}

TEST(MatchesFilter, EmptySetMatchesEverything) {
    const PatternSet empty;
    for (const std::u16string_view name : {u"", u"c:\\", u"a.docx", u"word/media/image1.png"}) {
        EXPECT_TRUE(filters::MatchesFilter(name, empty));
    }
}

struct MatchCase {
    std::u16string_view pattern;
    std::u16string_view text;
    int result;
};

void ExpectMatches(const std::vector<MatchCase>& cases) {
    for (const MatchCase& c : cases) {
        SCOPED_TRACE(Narrow(c.pattern) + " vs " + Narrow(c.text));
        EXPECT_EQ(filters::WildcardMatch(c.pattern, c.text), c.result);
    }
}

TEST(WildcardMatch, StarsAndQuestionMarks) {
    ExpectMatches({
        {u"", u"", 1},
        {u"", u"a", 0},
        {u"*", u"", 1},
        {u"**", u"", 1},
        {u"*", u"abc", 1},
        {u"abc", u"abc", 1},
        {u"abc", u"abcd", 0},
        {u"abc", u"ab", 0},
        {u"ABC", u"abc", 0},  // code units compare exactly
        {u"?", u"", 0},
        {u"?", u"\u4E2D", 1},
        {u"??", u"a", 0},
        {u"a*", u"a", 1},
        {u"a*", u"", 0},
        {u"a*", u"ba", 0},
        {u"a**", u"abc", 1},
        {u"*?", u"", 0},
        {u"a*b", u"axxb", 1},
        {u"a*b", u"abx", 0},
        {u"*a*b*c", u"xaybzc", 1},
        {u"*a*b*c", u"xaybzcd", 0},
        {u"*ab*", u"xaby", 1},
        {u"*aab", u"aaab", 1},
        {u"*.png", u".png", 1},
        {u"*.png", u"png", 0},
        {u"*.png", u"a.png.jpg", 0},
    });
}

// The last segment is compared with the end of the text, after it was first found further left.
TEST(WildcardMatch, LastSegmentMatchesTheEnd) {
    ExpectMatches({
        {u"*.png", u"a.png.png", 1},
        {u"*a", u"aaa", 1},
        {u"a*b", u"ab", 1},
        {u"a*b", u"abab", 1},
        {u"*ab", u"abab", 1},
        {u"*ab", u"abba", 0},
        {u"*a?", u"abab", 1},
        {u"*a?", u"abxy", 0},
        {u"x*a*b?", u"xab1ab2", 1},
        {u"x*a*b?", u"xab1ab", 0},
    });
}

TEST(WildcardMatch, SetsAndRanges) {
    ExpectMatches({
        {u"[abc]", u"b", 1},
        {u"[abc]", u"d", 0},
        {u"[abc]", u"", 0},
        {u"[^abc]", u"d", 1},
        {u"[^abc]", u"a", 0},
        {u"[]", u"a", 0},
        {u"[]", u"", 0},
        {u"[]]", u"]", 0},  // an empty set, then "]"
        {u"[^]", u"a", 1},
        {u"[^]]", u"a]", 1},
        {u"[a-c]", u"b", 1},
        {u"[a-c]", u"d", 0},
        {u"[c-a]", u"b", 1},  // ends swapped
        {u"[^a-c]", u"d", 1},
        {u"[^c-a]", u"b", 0},
        {u"[-a]", u"-", 1},
        {u"[a-cx-z]", u"y", 1},
        {u"[a-cx-z]", u"m", 0},
        {u"[*]", u"*", 1},  // a star inside a set does not end the segment
        {u"a[*]b", u"a*b", 1},
        {u"*[*]", u"x*", 1},
        {u"[?]", u"a", 0},
        {u"image[0-4].png", u"image3.png", 1},
        // Ranges compare only the low 8 bits of both ends and of the character.
        {u"[\u0141-\u0142]", u"A", 1},
        {u"[\u0141-\u0142]", u"B", 1},
        {u"[\u0141-\u0142]", u"C", 0},
        {u"[\u0141-\u0142]", u"\u0141", 1},
        {u"[\u0141-\u0142]", u"\u0241", 1},
        {u"[\u0142-\u0141]", u"\u0341", 1},
        {u"[a-z]", u"\u0161", 1},
        {u"[a]", u"\u0161", 0},  // a single member compares exactly
        {u"[\u0161]", u"\u0161", 1},
        {u"[\u00FF-\u0100]", u"x", 1},  // 0xFF down to 0x00 covers every low byte
    });
}

TEST(WildcardMatch, Escapes) {
    ExpectMatches({
        {u"\\*", u"*", 1},
        {u"\\*", u"a", 0},
        {u"\\*", u"", 0},
        {u"\\?", u"?", 1},
        {u"\\?", u"a", 0},
        {u"\\[", u"[", 1},
        {u"\\[a]", u"[a]", 1},
        {u"\\\\", u"\\", 1},
        {u"a\\*b", u"a*b", 1},
        {u"a\\*b", u"axb", 0},
        {u"*\\*", u"ab*", 1},
        {u"*\\*", u"ab", 0},
        {u"[\\]]", u"]", 1},
        {u"[\\^a]", u"^", 1},
        {u"[\\-]", u"-", 1},
        {u"[a\\-z]", u"-", 1},
        {u"[a\\-z]", u"m", 0},
        // An escaped "]" may end a range: "]" (0x5D) to "a" (0x61).
        {u"[a-\\]]", u"]", 1},
        {u"[a-\\]]", u"_", 1},
        {u"[a-\\]]", u"b", 0},
    });
}

TEST(WildcardMatch, MalformedPatterns) {
    ExpectMatches({
        {u"\\", u"a", -1},
        {u"a\\", u"ab", -1},
        {u"*\\", u"x", -1},
        {u"*a\\", u"ab", -1},
        {u"[", u"a", -2},
        {u"[a", u"a", -2},
        {u"[^", u"a", -2},
        {u"[a-", u"a", -2},
        {u"[\\", u"a", -2},
        {u"[a\\", u"a", -2},
        {u"[a-\\", u"a", -2},
        {u"*[", u"abc", -2},
        {u"[a-]", u"a", -3},
        {u"[^a-]", u"b", -3},
        {u"*[a-]x", u"b", -3},
        {u"[aa-]", u"a", -3},  // the set is read to its end after a hit
        // A malformed part is not reached when the text runs out or an element fails first.
        {u"\\", u"", 0},
        {u"a\\", u"a", 0},
        {u"*\\", u"", 0},
        {u"[a-]", u"", 0},
        {u"x[", u"a", 0},
        {u"[a]\\", u"b", 0},
    });
}

// Patterns that would take exponential time or deep recursion in a backtracking matcher.
TEST(WildcardMatch, ManyStarsOnLongTextsFinish) {
    std::u16string pattern;
    for (int i = 0; i < 300; ++i) pattern += u"*a";
    pattern += u"*b";
    std::u16string text(20000, u'a');
    EXPECT_EQ(filters::WildcardMatch(pattern, text), 0);
    text.back() = u'b';
    EXPECT_EQ(filters::WildcardMatch(pattern, text), 1);

    // A long segment that almost matches at every position.
    EXPECT_EQ(filters::WildcardMatch(u"*" + std::u16string(1000, u'a') + u"b*", std::u16string(20000, u'a')), 0);

    EXPECT_EQ(filters::WildcardMatch(std::u16string(100000, u'*'), text), 1);
    EXPECT_EQ(filters::WildcardMatch(u"[" + std::u16string(100000, u'a'), u"a"), -2);
    EXPECT_EQ(filters::WildcardMatch(std::u16string(100000, u'?'), std::u16string(100000, u'x')), 1);
}

// Tests that use the process-wide filters leave them empty again.
class FilterPatterns : public testing::Test {
protected:
    void TearDown() override { filters::SetFilterPatterns({}, {}); }
};

TEST_F(FilterPatterns, EmptyFiltersTakeEverything) {
    EXPECT_TRUE(filters::DocumentPatterns()->empty());
    EXPECT_TRUE(filters::ImagePatterns()->empty());
    EXPECT_TRUE(filters::IsDocumentName(u"c:\\docs\\notes.txt"));
    EXPECT_TRUE(filters::IsImageName(u"word/document.xml"));
}

TEST_F(FilterPatterns, EachFilterUsesItsOwnSet) {
    ASSERT_TRUE(filters::SetFilterPatterns(ParsedSet(u"*.DOCX;*.pptx"), ParsedSet(u"*.png")));
    EXPECT_TRUE(filters::IsDocumentName(u"C:\\Docs\\Plan.docx"));
    EXPECT_TRUE(filters::IsDocumentName(u"c:\\docs\\talk.pptx"));
    EXPECT_FALSE(filters::IsDocumentName(u"c:\\docs.docx\\image.png"));
    EXPECT_TRUE(filters::IsImageName(u"word/media/image1.png"));
    EXPECT_FALSE(filters::IsImageName(u"word/media/image1.docx"));

    // A "*" list empties its set again.
    ASSERT_TRUE(filters::SetFilterPatterns(ParsedSet(u"*"), ParsedSet(u"*.jpg")));
    EXPECT_TRUE(filters::IsDocumentName(u"c:\\docs\\notes.txt"));
    EXPECT_FALSE(filters::IsImageName(u"word/media/image1.png"));
}

TEST_F(FilterPatterns, SnapshotOutlivesReplacement) {
    ASSERT_TRUE(filters::SetFilterPatterns({u"*.docx"}, {u"*.png"}));
    const std::shared_ptr<const PatternSet> documents = filters::DocumentPatterns();
    const std::shared_ptr<const PatternSet> images = filters::ImagePatterns();
    ASSERT_TRUE(filters::SetFilterPatterns({u"*.xlsx"}, {u"*.emf"}));
    EXPECT_EQ(*documents, PatternSet({u"*.docx"}));
    EXPECT_EQ(*images, PatternSet({u"*.png"}));
    EXPECT_EQ(*filters::DocumentPatterns(), PatternSet({u"*.xlsx"}));
    EXPECT_EQ(*filters::ImagePatterns(), PatternSet({u"*.emf"}));
}

// The filter panel replaces the sets on the main thread while the scan worker reads them.
TEST_F(FilterPatterns, ReadersNeverSeeAHalfReplacedSet) {
    PatternSet documentsA;
    PatternSet documentsB;
    for (int i = 0; i < 50; ++i) {
        documentsA.insert(platform::AsciiToUtf16("*.a" + std::to_string(i)));
        documentsB.insert(platform::AsciiToUtf16("*.b" + std::to_string(i)));
    }
    const PatternSet imagesA = {u"*.png", u"*.jpg"};
    const PatternSet imagesB = {u"*.emf"};

    std::atomic<bool> writerDone{false};
    std::thread writer([&] {
        for (int i = 0; i < 2000; ++i) {
            const bool a = i % 2 == 0;
            filters::SetFilterPatterns(a ? documentsA : documentsB, a ? imagesA : imagesB);
        }
        writerDone = true;
    });

    int torn = 0;
    int wrongAnswers = 0;
    for (int reads = 0; reads < 2000 || !writerDone; ++reads) {
        const std::shared_ptr<const PatternSet> documents = filters::DocumentPatterns();
        if (!documents->empty() && *documents != documentsA && *documents != documentsB) ++torn;
        const std::shared_ptr<const PatternSet> images = filters::ImagePatterns();
        if (!images->empty() && *images != imagesA && *images != imagesB) ++torn;
        // Whichever set is in effect, a name outside both is refused once the first one is set,
        // and the last pattern of a set is never missing.
        if (!documents->empty() && !filters::MatchesFilter(u"x.a49", *documents) &&
            !filters::MatchesFilter(u"x.b49", *documents)) {
            ++wrongAnswers;
        }
        if (!images->empty() && filters::IsImageName(u"word/media/x.gif")) ++wrongAnswers;
    }
    writer.join();
    EXPECT_EQ(torn, 0);
    EXPECT_EQ(wrongAnswers, 0);
    EXPECT_EQ(*filters::DocumentPatterns(), documentsB);
    EXPECT_EQ(*filters::ImagePatterns(), imagesB);
}

}  // namespace
