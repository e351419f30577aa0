/*
 * Collects the Relationship elements of a relationship part into the caller's vector.
 * ReadXmlElements drives the parse and calls the lambda for each start tag; afterwards its result
 * is translated, and entries gathered before a failure are dropped.
 */
#include "usage/relationships.h"

#include "platform/utf.h"

namespace usage {

RelationshipsResult ParseRelationships(std::string_view bytes, std::vector<Relationship>* relationships) {
    relationships->clear();
    if (bytes.size() > kMaxXmlPartBytes) return RelationshipsResult::TooLarge;
    // The lambda's own stop comes back as XmlResult::Stopped, which the last line would report as
    // Damaged; this flag keeps the two apart.
    bool tooMany = false;
    const XmlResult result = ReadXmlElements(bytes, [&](std::string_view name, std::span<const XmlAttribute> attributes) {
        if (LocalName(name) != "Relationship") return true;
        // Tested before adding, so exactly kMaxRelationships entries fit and the next one ends the
        // parse.
        if (relationships->size() >= kMaxRelationships) {
            tooMany = true;
            return false;
        }
        Relationship relationship;
        // Names are compared whole, so an attribute with a namespace prefix does not match. A
        // missing attribute leaves its field at the default.
        for (const XmlAttribute& attribute : attributes) {
            if (attribute.name == "Id") relationship.id = platform::Utf8ToUtf16(attribute.value);
            else if (attribute.name == "Type") relationship.type = platform::Utf8ToUtf16(attribute.value);
            else if (attribute.name == "Target") relationship.target = platform::Utf8ToUtf16(attribute.value);
            else if (attribute.name == "TargetMode") relationship.external = attribute.value == "External";
        }
        relationships->push_back(std::move(relationship));
        return true;
    });
    if (tooMany) {
        relationships->clear();
        return RelationshipsResult::TooMany;
    }
    if (result == XmlResult::Ok) return RelationshipsResult::Ok;
    relationships->clear();
    return result == XmlResult::TooLarge ? RelationshipsResult::TooLarge : RelationshipsResult::Damaged;
}

}  // namespace usage
