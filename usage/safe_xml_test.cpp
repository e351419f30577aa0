/*
 * Checks what ReadXmlElements hands to its handler and which result it gives for rejected, broken,
 * oversized and stopped input. ElementNames flattens the elements into strings, so that a test can
 * compare a whole parse with one list.
 */
#include "usage/safe_xml.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace usage {
namespace {

// Each element becomes its name followed by "|name=value" for every attribute. The text is copied
// because the views do not outlive the callback.
std::vector<std::string> ElementNames(std::string_view xml, XmlResult* result) {
    std::vector<std::string> names;
    *result = ReadXmlElements(xml, [&](std::string_view name, std::span<const XmlAttribute> attributes) {
        std::string text(name);
        for (const XmlAttribute& attribute : attributes)
            text += "|" + std::string(attribute.name) + "=" + std::string(attribute.value);
        names.push_back(text);
        return true;
    });
    return names;
}

TEST(SafeXml, ElementsComeWithNamespaceAndAttributes) {
    XmlResult result{};
    const auto names = ElementNames(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><a xmlns=\"urn:x\" xmlns:r=\"urn:r\"><b r:id=\"7\" c=\"&amp;\"/></a>",
        &result);
    EXPECT_EQ(result, XmlResult::Ok);
    // The default namespace applies to the element b but not to its unprefixed attribute c. The
    // escaped ampersand arrives decoded.
    EXPECT_EQ(names, (std::vector<std::string>{"urn:x a", "urn:x b|urn:r id=7|c=&"}));
    EXPECT_EQ(LocalName("urn:x b"), "b");
    EXPECT_EQ(LocalName("b"), "b");
}

TEST(SafeXml, UnsafeOrBrokenPartsAreRejected) {
    struct Case {
        const char* what;
        std::string xml;
        XmlResult expected;
    };
    // The declarations with entities give HasDoctype, not Damaged, because the parse ends at the
    // doctype, before the content that uses them. Without a doctype, the unknown entity x is
    // simply malformed. The oversized part is well-formed and exceeds the limit by the 7 bytes of
    // its tags.
    const Case cases[] = {
        {"external entity", "<!DOCTYPE a [<!ENTITY x SYSTEM \"file:///etc/passwd\">]><a>&x;</a>", XmlResult::HasDoctype},
        {"external DTD", "<!DOCTYPE a SYSTEM \"http://example.invalid/a.dtd\"><a/>", XmlResult::HasDoctype},
        {"entity expansion",
         "<!DOCTYPE a [<!ENTITY l \"lol\"><!ENTITY l2 \"&l;&l;&l;&l;&l;&l;&l;&l;\">]><a>&l2;</a>",
         XmlResult::HasDoctype},
        {"plain doctype", "<!DOCTYPE a><a/>", XmlResult::HasDoctype},
        {"unclosed", "<a><b></a>", XmlResult::Damaged},
        {"truncated", "<a><b x=\"1", XmlResult::Damaged},
        {"empty", "", XmlResult::Damaged},
        {"undeclared entity", "<a>&x;</a>", XmlResult::Damaged},
        {"unknown encoding", "<?xml version=\"1.0\" encoding=\"x-none\"?><a/>", XmlResult::Damaged},
        {"too large", "<a>" + std::string(kMaxXmlPartBytes, ' ') + "</a>", XmlResult::TooLarge},
    };
    for (const Case& c : cases) {
        XmlResult result{};
        const auto names = ElementNames(c.xml, &result);
        // Only the result is compared, since a damaged part may have delivered elements before the
        // error, as "<a><b></a>" does with a and b.
        EXPECT_EQ(result, c.expected) << c.what;
    }
}

TEST(SafeXml, ElementsBeforeTheDoctypeStopAreTheOnlyOnes) {
    // Nothing after a declaration reaches the handler: it comes before the root.
    XmlResult result{};
    const auto names = ElementNames("<!DOCTYPE a [<!ENTITY x \"y\">]><a b=\"&x;\"/>", &result);
    EXPECT_EQ(result, XmlResult::HasDoctype);
    EXPECT_TRUE(names.empty());
}

TEST(SafeXml, HandlerStopsTheParse) {
    int calls = 0;
    // The call for a returns true (1 < 2), the call for b false (2 < 2), so c is not delivered.
    const XmlResult result = ReadXmlElements("<a><b/><c/></a>", [&](std::string_view, std::span<const XmlAttribute>) {
        return ++calls < 2;
    });
    EXPECT_EQ(result, XmlResult::Stopped);
    EXPECT_EQ(calls, 2);
}

// Expat hands out UTF-8 whatever the input encoding, so both spellings of the document must give
// equal strings.
TEST(SafeXml, Utf16PartsAreRead) {
    const std::string utf8 = "<a x=\"\xC3\xA9\"/>";
    // The byte order mark of little-endian UTF-16; the document has no declaration that could name
    // its encoding.
    std::string utf16 = "\xFF\xFE";
    // The braces make a string of two bytes, the low one first; parentheses would mean c copies of
    // a zero byte.
    for (const char c : std::string("<a x=\"")) utf16 += std::string{c, '\0'};
    // The letter is the single unit 0x00E9, the same character as the bytes C3 A9 in the UTF-8
    // text.
    utf16 += std::string{'\xE9', '\0'};
    for (const char c : std::string("\"/>")) utf16 += std::string{c, '\0'};
    XmlResult result{};
    EXPECT_EQ(ElementNames(utf16, &result), ElementNames(utf8, &result));
    EXPECT_EQ(result, XmlResult::Ok);
}

}  // namespace
}  // namespace usage
