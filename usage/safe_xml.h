#pragma once

#include <cstddef>
#include <functional>
#include <span>
#include <string_view>

// Reading untrusted XML parts of a document with expat, element by element.
namespace usage {

// One attribute of an element. Names in a namespace are "<namespace URI> <local name>", names
// without one just the local name.
struct XmlAttribute {
    std::string_view name;
    std::string_view value;
};

enum class XmlResult {
    Ok,
    // Not well-formed, or in an encoding expat does not read.
    Damaged,
    // Has a document type declaration; such a part is never parsed on.
    HasDoctype,
    // The handler asked to stop.
    Stopped,
    // Larger than kMaxXmlPartBytes.
    TooLarge,
};

// The largest part ReadXmlElements parses.
inline constexpr std::size_t kMaxXmlPartBytes = 4 * 1024 * 1024;

// Called for the start of every element with its name (as for attributes) and its attributes;
// false stops the parse (XmlResult::Stopped).
using ElementHandler = std::function<bool(std::string_view name, std::span<const XmlAttribute> attributes)>;

// Parses bytes as one XML document and calls onElement for every start tag. No document type
// declaration, DTD or external entity is read: a part that declares a document type is rejected as a
// whole. Never throws.
XmlResult ReadXmlElements(std::string_view bytes, const ElementHandler& onElement);

// The local part of a name as ReadXmlElements gives it (after the namespace URI and its blank).
std::string_view LocalName(std::string_view name);

}  // namespace usage
