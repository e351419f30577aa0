// Fuzzes the reading of a document's relationship parts: the input is one relationship part. It is
// parsed as the usage worker parses every "_rels/.rels" and "<folder>/_rels/<part>.rels" (expat, no
// document type, the size and count limits), each target is resolved from the package and from a
// part three folders deep, and the usage of the targets is worked out with the part read as both the
// package's relationships and a slide's, a drawing's and a chart's that reference each other, so that
// the climb from part to part meets loops. Checks what the catalogue relies on: a part that fails is
// left without relationships, a resolved part name is never empty and never begins with "/", a key
// is its own key (unless decoding made a new "%"), and every reported source is one of the parts
// added.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "usage/document_usage.h"
#include "usage/part_names.h"
#include "usage/relationships.h"

namespace {

void Check(bool condition) {
    if (!condition) std::abort();
}

const std::u16string kSources[] = {u"/", u"ppt/slides/slide1.xml", u"xl/drawings/drawing1.xml",
                                   u"xl/charts/chart1.xml"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    std::vector<usage::Relationship> relationships;
    const usage::RelationshipsResult result = usage::ParseRelationships(bytes, &relationships);
    if (result != usage::RelationshipsResult::Ok) {
        Check(relationships.empty());
        return 0;
    }
    Check(relationships.size() <= usage::kMaxRelationships);
    for (const usage::Relationship& relationship : relationships) {
        for (const std::u16string& source : kSources) {
            const std::optional<std::u16string> part = usage::ResolveTarget(source, relationship.target);
            if (!part) continue;
            Check(!part->empty() && part->front() != u'/');
            const std::u16string key = usage::PartKey(*part);
            Check(usage::PartKey(key) == key || key.find(u'%') != std::u16string::npos);
        }
        usage::SourcePartOf(relationship.target);
    }
    usage::DocumentUsage documentUsage;
    for (const std::u16string& source : kSources) documentUsage.AddRelationships(source, relationships);
    documentUsage.SetSheetName(u"xl/worksheets/sheet1.xml", u"Sheet");
    documentUsage.MainPart();
    for (const usage::Relationship& relationship : relationships) {
        const usage::EntryUsage entry = documentUsage.Of(relationship.target);
        for (const std::u16string& source : entry.sources) {
            bool known = false;
            for (const std::u16string& added : kSources) known = known || added == source;
            Check(known);
        }
    }
    return 0;
}
