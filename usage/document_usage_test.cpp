/*
 * Builds small document packages as ZIP files, reads each one with ReadDocumentUsage and compares
 * the state, the referencing parts and the shown places with what is expected. The cases are rows
 * of one table, so a new document shape needs a new row and no new test. Rels and Rel write the
 * relationship XML for the rows, and the fixture supplies the language pack and a scratch folder.
 * Two further tests cover the texts in other languages and a read that is told to stop.
 */
#include "usage/document_usage.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "i18n/language_pack.h"
#include "tests/test_files.h"
#include "tests/zip_builder.h"
#include "usage/place_text.h"

namespace usage {
namespace {

using testing_files::ZipBytes;
using testing_files::ZipEntry;

// An empty list gives a well-formed part without relationships, which still counts as a
// relationship part: such a document is Known, not NoRelationships.
std::string Rels(const std::vector<std::string>& relationships) {
    std::string xml =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
        "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
    for (const std::string& relationship : relationships) xml += relationship;
    return xml + "</Relationships>";
}

// The arguments are pasted in without XML escaping, so they must already be valid attribute text.
// The type is only the tail of the type URI: "image" becomes ".../relationships/image".
std::string Rel(const std::string& id, const std::string& type, const std::string& target,
                bool external = false) {
    return "<Relationship Id=\"" + id + "\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
           "relationships/" + type + "\" Target=\"" + target + "\"" + (external ? " TargetMode=\"External\"" : "") +
           "/>";
}

// The PNG signature and four filler bytes, not a picture that decodes. That is enough here because
// usage comes from the relationships and not from the pictures.
const std::string kPng = "\x89PNG\r\n\x1a\n....";

// The sources are listed in code-unit order, because the test compares the vectors element by
// element. The text stays empty when the document's state is not Known, while an entry that is
// unused in a Known document has the text "not used".
struct Expected {
    std::u16string entry;
    std::vector<std::u16string> sources;
    std::u16string placesText;  // in English
};

// One row of the table: the file to build, the state its read must end in, and the entries to ask
// about. The description is put in front of failure messages, since all rows run inside one test.
struct Document {
    const char* what;
    std::vector<ZipEntry> entries;
    UsageState state;
    std::vector<Expected> expected;
};

// StopRequestLeavesTheUsageEmpty takes element 0 and relies on it being a Known document that uses
// ppt/media/image1.png, so keep the pptx case first.
std::vector<Document> Documents() {
    std::vector<Document> documents;
    // Slide 7 names the picture from the package root and in other letter case, yet it must count
    // for the same entry as slide 3's relative target. "image%202.png" has to be decoded to reach
    // "image 2.png". Slide 3 also references the layout, but the layout's picture is listed as
    // "slide layout" only, so the search for places does not go on from a layout to its slides.
    // The external hyperlink leaves orphan.gif unused although its target resolves to that entry's
    // name.
    documents.push_back(
        {"pptx: one picture on two slides, layout, notes and master, thumbnail, orphan",
         {{"[Content_Types].xml", "<Types/>"},
          {"_rels/.rels", Rels({Rel("rId1", "officeDocument", "ppt/presentation.xml"),
                                Rel("rId2", "metadata/thumbnail", "docProps/thumbnail.jpeg")})},
          {"ppt/presentation.xml", "<p/>"},
          {"ppt/_rels/presentation.xml.rels", Rels({Rel("rId1", "slide", "slides/slide3.xml"),
                                                    Rel("rId2", "slide", "slides/slide7.xml")})},
          {"ppt/slides/_rels/slide3.xml.rels", Rels({Rel("rId1", "image", "../media/image1.png"),
                                                     Rel("rId2", "slideLayout", "../slideLayouts/slideLayout2.xml")})},
          {"ppt/slides/_rels/slide7.xml.rels", Rels({Rel("rId3", "image", "/PPT/Media/IMAGE1.PNG")})},
          {"ppt/slideLayouts/_rels/slideLayout2.xml.rels", Rels({Rel("rId1", "image", "../media/image%202.png")})},
          {"ppt/notesSlides/_rels/notesSlide2.xml.rels",
           Rels({Rel("rId1", "image", "../media/image3.jpeg"),
                 Rel("rId2", "hyperlink", "../media/orphan.gif", true)})},
          {"ppt/slideMasters/_rels/slideMaster1.xml.rels", Rels({Rel("rId1", "image", "../media/image3.jpeg")})},
          {"ppt/media/image1.png", kPng},
          {"ppt/media/image 2.png", kPng},
          {"ppt/media/image3.jpeg", "jpeg"},
          {"ppt/media/orphan.gif", "gif"},
          {"docProps/thumbnail.jpeg", "jpeg"}},
         UsageState::Known,
         {{u"ppt/media/image1.png", {u"ppt/slides/slide3.xml", u"ppt/slides/slide7.xml"}, u"slide 3, slide 7"},
          {u"ppt/media/image 2.png", {u"ppt/slideLayouts/slideLayout2.xml"}, u"slide layout"},
          {u"ppt/media/image3.jpeg", {u"ppt/notesSlides/notesSlide2.xml", u"ppt/slideMasters/slideMaster1.xml"},
           u"notes 2, slide master"},
          {u"ppt/media/orphan.gif", {}, u"not used"},
          {u"docProps/thumbnail.jpeg", {u"/"}, u"thumbnail"}}});
    // For image3.png the two orders differ: "word/comments.xml" sorts before "word/footnotes.xml"
    // among the sources, but Footnotes comes before Comments in Place::Kind. No relationship leads
    // to either of these parts, so their places must be found from their own names. The footer's
    // "./media/Image4.png" covers a "." step together with a difference in letter case.
    documents.push_back(
        {"docx: document, header, footer, footnotes and comments, an external link, an orphan",
         {{"_rels/.rels", Rels({Rel("rId1", "officeDocument", "word/document.xml")})},
          {"word/document.xml", "<w/>"},
          {"word/_rels/document.xml.rels",
           Rels({Rel("rId1", "header", "header1.xml"), Rel("rId2", "footer", "footer1.xml"),
                 Rel("rId3", "image", "media/image1.png"), Rel("rId4", "image", "media/orphan.png", true)})},
          {"word/_rels/header1.xml.rels", Rels({Rel("rId1", "image", "media/image2.png")})},
          {"word/_rels/footer1.xml.rels", Rels({Rel("rId1", "image", "./media/Image4.png")})},
          {"word/_rels/footnotes.xml.rels", Rels({Rel("rId1", "image", "media/image3.png")})},
          {"word/_rels/comments.xml.rels", Rels({Rel("rId1", "image", "/word/media/image3.png")})},
          {"word/media/image1.png", kPng},
          {"word/media/image2.png", kPng},
          {"word/media/image3.png", kPng},
          {"word/media/image4.png", kPng},
          {"word/media/orphan.png", kPng}},
         UsageState::Known,
         {{u"word/media/image1.png", {u"word/document.xml"}, u"document"},
          {u"word/media/image2.png", {u"word/header1.xml"}, u"header"},
          {u"word/media/image3.png", {u"word/comments.xml", u"word/footnotes.xml"}, u"footnotes, comments"},
          {u"word/media/image4.png", {u"word/footer1.xml"}, u"footer"},
          {u"word/media/orphan.png", {}, u"not used"}}});
    // Sources name the part that references the picture directly, while places are found by
    // following references upwards: image2.png, chart2.xml, drawing2.xml, sheet2.xml. The sheet's
    // name then comes from the workbook, where r:id "rId2" matches the relationship whose target
    // is sheet2.xml, and "&amp;" must arrive decoded.
    documents.push_back(
        {"xlsx: a picture in a named sheet's drawing and one in a chart",
         {{"_rels/.rels", Rels({Rel("rId1", "officeDocument", "xl/workbook.xml")})},
          {"xl/workbook.xml",
           "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
           "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><sheets>"
           "<sheet name=\"Sales 2026\" sheetId=\"1\" r:id=\"rId1\"/><sheet name=\"Chart &amp; data\" sheetId=\"2\" "
           "r:id=\"rId2\"/></sheets></workbook>"},
          {"xl/_rels/workbook.xml.rels", Rels({Rel("rId1", "worksheet", "worksheets/sheet1.xml"),
                                               Rel("rId2", "worksheet", "/xl/worksheets/sheet2.xml")})},
          {"xl/worksheets/_rels/sheet1.xml.rels", Rels({Rel("rId1", "drawing", "../drawings/drawing1.xml")})},
          {"xl/worksheets/_rels/sheet2.xml.rels", Rels({Rel("rId1", "drawing", "../drawings/drawing2.xml")})},
          {"xl/worksheets/_rels/sheet3.xml.rels", Rels({Rel("rId1", "drawing", "../drawings/drawing3.xml")})},
          {"xl/drawings/_rels/drawing1.xml.rels", Rels({Rel("rId1", "image", "../media/image1.png")})},
          {"xl/drawings/_rels/drawing2.xml.rels", Rels({Rel("rId1", "chart", "../charts/chart2.xml")})},
          {"xl/drawings/_rels/drawing3.xml.rels", Rels({Rel("rId1", "image", "../media/image3.png")})},
          {"xl/charts/_rels/chart2.xml.rels", Rels({Rel("rId1", "image", "../media/image2.png")})},
          {"xl/media/image1.png", kPng},
          {"xl/media/image2.png", kPng},
          {"xl/media/image3.png", kPng}},
         UsageState::Known,
         {{u"xl/media/image1.png", {u"xl/drawings/drawing1.xml"}, u"Sales 2026"},
          {u"xl/media/image2.png", {u"xl/charts/chart2.xml"}, u"Chart & data"},
          // A sheet the workbook does not name is shown by its part's name.
          {u"xl/media/image3.png", {u"xl/drawings/drawing3.xml"}, u"sheet3"}}});
    // Going up from m.png leads to a.xml, then b.xml, then a.xml again, so the walk has to
    // remember the parts it has visited or it would never end. Neither part is a known kind of
    // place, so the answer falls back to the name of a.xml without its extension.
    documents.push_back(
        {"parts that reference each other in a circle",
         {{"_rels/.rels", Rels({})},
          {"x/_rels/a.xml.rels", Rels({Rel("rId1", "x", "b.xml"), Rel("rId2", "image", "m.png")})},
          {"x/_rels/b.xml.rels", Rels({Rel("rId1", "x", "a.xml")})},
          {"x/m.png", kPng}},
         UsageState::Known,
         {{u"x/m.png", {u"x/a.xml"}, u"a"}}});
    // The relationship part of document.xml is intact and does reference the picture. One damaged
    // part still empties the usage of the whole document, because a partial answer could show a
    // used picture as unused.
    documents.push_back({"a damaged relationship part",
                         {{"_rels/.rels", Rels({Rel("rId1", "officeDocument", "word/document.xml")})},
                          {"word/_rels/document.xml.rels", Rels({Rel("rId1", "image", "media/image1.png")})},
                          {"word/_rels/header1.xml.rels", "<Relationships><Relationship Target=\"media/"},
                          {"word/media/image1.png", kPng}},
                         UsageState::Skipped,
                         {{u"word/media/image1.png", {}, u""}}});
    // The entity is declared but never referenced, and the other relationship part is intact. The
    // document is still expected to end as Skipped.
    documents.push_back({"a relationship part with a document type",
                         {{"_rels/.rels", "<!DOCTYPE r [<!ENTITY e SYSTEM \"/etc/passwd\">]><Relationships/>"},
                          {"word/_rels/document.xml.rels", Rels({Rel("rId1", "image", "media/image1.png")})},
                          {"word/media/image1.png", kPng}},
                         UsageState::Skipped,
                         {{u"word/media/image1.png", {}, u""}}});
    // The content is a single byte; the last field carries one more than kMaxXmlPartBytes, the
    // smallest value above the limit, so the test needs no part that is really that large.
    documents.push_back(
        {"an oversized relationship part",
         {{"_rels/.rels", Rels({})},
          {"word/_rels/document.xml.rels", "x", true, static_cast<std::uint32_t>(kMaxXmlPartBytes + 1)},
          {"word/media/image1.png", kPng}},
         UsageState::Skipped,
         {{u"word/media/image1.png", {}, u""}}});
    {
        // One more than the limit. All copies have the same id and target, so counting distinct
        // relationships would give just one.
        std::vector<std::string> many(kMaxRelationships + 1, Rel("r", "image", "media/image1.png"));
        documents.push_back({"too many relationships",
                             {{"word/_rels/document.xml.rels", Rels(many)}, {"word/media/image1.png", kPng}},
                             UsageState::Skipped,
                             {{u"word/media/image1.png", {}, u""}}});
    }
    // With no relationship part nothing is known about use, so the text must stay empty. "not
    // used" would be a claim the file gives no ground for.
    documents.push_back({"a ZIP file without relationship parts",
                         {{"a/image1.png", kPng}},
                         UsageState::NoRelationships,
                         {{u"a/image1.png", {}, u""}}});
    return documents;
}

// The current language is shared state outside the fixture, so it is set before each test and put
// back afterwards. Otherwise a test that ends in Czech would change the texts the next one sees.
class DocumentUsageTest : public testing::Test {
protected:
    void SetUp() override {
        // A failure here is fatal, so googletest skips the test body instead of reporting a
        // mismatch for every text.
        ASSERT_TRUE(i18n::LoadLanguagePack());
        i18n::SetCurrentLanguage(i18n::kReferenceLanguage);
    }
    void TearDown() override { i18n::SetCurrentLanguage(i18n::kReferenceLanguage); }
    testing_files::ScratchFolder folder_;
};

// Uses EXPECT checks throughout, so one wrong entry does not hide the results of the remaining
// documents.
TEST_F(DocumentUsageTest, PlacesOfEveryEntry) {
    for (const Document& document : Documents()) {
        const std::u16string path = folder_.Write(u"doc.zip", ZipBytes(document.entries));
        const DocumentUsage usage = ReadDocumentUsage(path);
        EXPECT_EQ(usage.State(), document.state) << document.what;
        for (const Expected& expected : document.expected) {
            const EntryUsage entry = usage.Of(expected.entry);
            // Copies the name one code unit at a time into chars, which is readable only because
            // the entry names in the table are ASCII.
            const std::string label = std::string(document.what) + ": " +
                                      std::string(expected.entry.begin(), expected.entry.end());
            EXPECT_EQ(entry.sources, expected.sources) << label;
            // PlacesText answers "not used" for an empty list, so it is asked only when the state
            // is Known. For a skipped document that text would be wrong.
            const std::u16string text = usage.State() == UsageState::Known ? PlacesText(entry.places) : u"";
            EXPECT_EQ(text, expected.placesText) << label;
        }
    }
}

// Returns the language's index, or -1 when none matches. The TAB is part of the comparison so that
// the whole first name must match: "Czech" does not match a header that merely begins with those
// letters.
int LanguageNamed(std::u16string_view name) {
    for (int language = 0; language < i18n::LanguageCount(); ++language) {
        const char16_t* header = i18n::LanguageName(language);  // name, TAB, second name
        if (header != nullptr && std::u16string_view(header).starts_with(std::u16string(name) + u"\t"))
            return language;
    }
    return -1;
}

// Calls PlacesText on hand-made places, so the wording is checked without reading a document. The
// sheet name must come out unchanged in each language, and the header's number 0 must not be
// shown.
TEST_F(DocumentUsageTest, PlacesInTheCurrentLanguage) {
    const std::vector<Place> places = {{Place::Kind::Slide, 3, {}}, {Place::Kind::Notes, 2, {}},
                                       {Place::Kind::Header, 0, {}}, {Place::Kind::Sheet, 0, u"Tabelle1"}};
    EXPECT_EQ(PlacesText(places), u"slide 3, notes 2, header, Tabelle1");
    const int german = LanguageNamed(u"Deutsch");
    // Fatal, because going on would pass -1 to SetCurrentLanguage.
    ASSERT_GE(german, 0);
    i18n::SetCurrentLanguage(german);
    EXPECT_EQ(PlacesText(places), u"Folie 3, Notizen 2, Kopfzeile, Tabelle1");
    EXPECT_EQ(PlacesText({}), u"nicht verwendet");
    const int czech = LanguageNamed(u"Czech");
    ASSERT_GE(czech, 0);
    i18n::SetCurrentLanguage(czech);
    EXPECT_EQ(PlacesText({{Place::Kind::Slide, 12, {}}}), u"snímek 12");
}

// The callback answers true from the first time it is asked. The same document is Known in
// PlacesOfEveryEntry and has two sources for this picture, so the empty result here comes from the
// stop and not from the data.
TEST_F(DocumentUsageTest, StopRequestLeavesTheUsageEmpty) {
    const std::u16string path = folder_.Write(u"doc.zip", ZipBytes(Documents()[0].entries));
    const DocumentUsage usage = ReadDocumentUsage(path, [] { return true; });
    EXPECT_EQ(usage.State(), UsageState::Skipped);
    EXPECT_TRUE(usage.Of(u"ppt/media/image1.png").sources.empty());
}

}  // namespace
}  // namespace usage
