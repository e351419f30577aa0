/*
 * Checks how a relationship part's name leads to the part it belongs to, how a link target
 * resolves against its source part, how part names become comparison keys, and how relationship
 * XML is parsed within its limits. The first two tests walk tables of cases in which std::nullopt
 * means that the input has no answer. The last one reuses a single output vector, so it also shows
 * that a failed parse discards what an earlier one stored.
 */
#include "usage/part_names.h"

#include <gtest/gtest.h>

#include "usage/relationships.h"

namespace usage {
namespace {

// The source is the name without its "_rels" folder and ".rels" ending:
// ppt/slides/_rels/slide3.xml.rels belongs to ppt/slides/slide3.xml. Both markers match in any
// ASCII case, while the rest keeps its spelling. "_rels" has to be the whole name of the direct
// parent folder, so "x_rels" and "_rels/sub" give nothing. An empty part name counts at the root
// alone, where the source is "/".
TEST(PartNames, SourcePartOfRelationshipParts) {
    struct Case {
        std::u16string_view rels;
        std::optional<std::u16string> source;
    };
    const Case cases[] = {
        {u"_rels/.rels", u"/"},
        {u"_RELS/.RELS", u"/"},
        {u"ppt/slides/_rels/slide3.xml.rels", u"ppt/slides/slide3.xml"},
        {u"PPT/Slides/_Rels/Slide3.XML.rels", u"PPT/Slides/Slide3.XML"},
        {u"word/_rels/document.xml.rels", u"word/document.xml"},
        {u"_rels/workbook.xml.rels", u"workbook.xml"},
        {u"word/_rels/.rels", std::nullopt},
        {u"word/document.xml", std::nullopt},
        {u"word/x_rels/document.xml.rels", std::nullopt},
        {u"word/_rels/sub/document.xml.rels", std::nullopt},
        {u".rels", std::nullopt},
        {u"rels", std::nullopt},
    };
    // The message narrows each UTF-16 unit to a char, which is enough because the inputs are
    // ASCII.
    for (const Case& c : cases)
        EXPECT_EQ(SourcePartOf(c.rels), c.source) << std::string(c.rels.begin(), c.rels.end());
}

// A relative target starts from the source's folder and a leading slash restarts at the root.
// Surplus ".." steps stop at the root, so "./../../../../x.png" ends as "x.png". Fragments are cut
// off and valid percent escapes decoded; a target with a scheme, or one that names no file,
// resolves to nothing.
TEST(PartNames, TargetsResolveAsPartNames) {
    struct Case {
        std::u16string_view source;
        std::u16string_view target;
        std::optional<std::u16string> part;
    };
    const Case cases[] = {
        {u"ppt/slides/slide1.xml", u"../media/image1.png", u"ppt/media/image1.png"},
        {u"ppt/slides/slide1.xml", u"/ppt/media/image1.png", u"ppt/media/image1.png"},
        {u"ppt/slides/slide1.xml", u"media/a.png", u"ppt/slides/media/a.png"},
        {u"ppt/slides/slide1.xml", u"./../../../../x.png", u"x.png"},
        {u"word/document.xml", u"media/image%201.png", u"word/media/image 1.png"},
        {u"word/document.xml", u"media/%C3%A9.png", u"word/media/\u00e9.png"},
        {u"word/document.xml", u"media/100%.png", u"word/media/100%.png"},
        {u"word/document.xml", u"media/a.png#frag", u"word/media/a.png"},
        {u"/", u"docProps/thumbnail.jpeg", u"docProps/thumbnail.jpeg"},
        {u"/", u"/docProps/thumbnail.jpeg", u"docProps/thumbnail.jpeg"},
        {u"word/document.xml", u"http://example.invalid/a.png", std::nullopt},
        {u"word/document.xml", u"", std::nullopt},
        {u"word/document.xml", u"#bookmark", std::nullopt},
        {u"word/document.xml", u"media/", std::nullopt},
        {u"word/document.xml", u"..", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ResolveTarget(c.source, c.target), c.part) << std::string(c.target.begin(), c.target.end());
}

TEST(PartNames, KeysIgnoreAsciiCaseEncodingAndLeadingSlash) {
    // The leading slash goes, %20 becomes a blank and the letters are lowered, so this spelling
    // and the next one share a key.
    EXPECT_EQ(PartKey(u"/PPT/Media/Image%201.PNG"), u"ppt/media/image 1.png");
    EXPECT_EQ(PartKey(u"ppt/media/image 1.png"), u"ppt/media/image 1.png");
    // Only ASCII letters fold, as part names compare.
    EXPECT_EQ(PartKey(u"\u00c9.png"), u"\u00c9.png");
    // Neither escape has two hex digits, so the text stays as written.
    EXPECT_EQ(PercentDecoded(u"%zz%4"), u"%zz%4");
    // The lone byte 0xFF is not valid UTF-8 and turns into the replacement character.
    EXPECT_EQ(PercentDecoded(u"%ff"), u"\ufffd");
}

TEST(Relationships, AttributesExternalModeAndLimits) {
    std::vector<Relationship> relationships;
    ASSERT_EQ(ParseRelationships(
                  "<?xml version=\"1.0\"?><Relationships "
                  "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                  "<Relationship Id=\"rId1\" Type=\"t/image\" Target=\"../media/a.png\"/>"
                  "<Relationship Id=\"rId2\" Type=\"t/hyperlink\" Target=\"http://x.invalid/\" "
                  "TargetMode=\"External\"/></Relationships>",
                  &relationships),
              RelationshipsResult::Ok);
    ASSERT_EQ(relationships.size(), 2u);
    EXPECT_EQ(relationships[0].id, u"rId1");
    EXPECT_EQ(relationships[0].type, u"t/image");
    EXPECT_EQ(relationships[0].target, u"../media/a.png");
    // The first element has no TargetMode, which leaves the default of false.
    EXPECT_FALSE(relationships[0].external);
    EXPECT_TRUE(relationships[1].external);

    std::string many = "<Relationships>";
    // The <= makes one element more than the limit, 100001 in all.
    for (std::size_t i = 0; i <= kMaxRelationships; ++i) many += "<Relationship Target=\"a\"/>";
    many += "</Relationships>";
    EXPECT_EQ(ParseRelationships(many, &relationships), RelationshipsResult::TooMany);
    EXPECT_TRUE(relationships.empty());
    // The element itself is read before the missing end tags show up as an error.
    EXPECT_EQ(ParseRelationships("<Relationships><Relationship Target=\"a\">", &relationships),
              RelationshipsResult::Damaged);
    EXPECT_EQ(ParseRelationships("<!DOCTYPE r><Relationships/>", &relationships), RelationshipsResult::Damaged);
    // One byte over the limit, so the size alone decides, whatever the content.
    EXPECT_EQ(ParseRelationships(std::string(kMaxXmlPartBytes + 1, ' '), &relationships),
              RelationshipsResult::TooLarge);
}

}  // namespace
}  // namespace usage
