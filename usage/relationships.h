#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "usage/safe_xml.h"

// The relationship parts of a document package ("_rels/.rels", "<folder>/_rels/<part>.rels").
namespace usage {

// A relationship part with more relationships than this is not used.
inline constexpr std::size_t kMaxRelationships = 100000;

struct Relationship {
    std::u16string id;
    std::u16string type;
    std::u16string target;
    // TargetMode="External": the target is outside the package.
    bool external = false;
};

enum class RelationshipsResult {
    Ok,
    // Not well-formed XML, a document type declaration, or an unreadable encoding.
    Damaged,
    // More than kMaxXmlPartBytes.
    TooLarge,
    // More than kMaxRelationships relationships.
    TooMany,
};

// Every Relationship element of a relationship part (any namespace; attributes Id, Type, Target,
// TargetMode), in document order. On anything but Ok *relationships is left empty.
RelationshipsResult ParseRelationships(std::string_view bytes, std::vector<Relationship>* relationships);

}  // namespace usage
