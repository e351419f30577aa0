#pragma once

#include <compare>
#include <deque>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "usage/relationships.h"

namespace archive {
class ArchiveReader;
}

// Where the entries of one document are used: the parts that reference them through the package's
// relationships, and the readable places those parts stand for (slides, sheets, headers, ...).
namespace usage {

// One place of the document a picture shows in. Ordered as a place list shows them.
struct Place {
    enum class Kind : std::uint8_t {
        Slide,        // number: the slide part's number (ppt/slides/slide3.xml is slide 3)
        Notes,        // number: the notes slide part's number
        SlideLayout,
        SlideMaster,
        Document,
        Header,
        Footer,
        Footnotes,    // footnotes and endnotes
        Comments,
        Sheet,        // name: the sheet's own name from the workbook (its part's file name without one)
        Thumbnail,    // the package's thumbnail
        Other,        // name: the referencing part's file name
    };
    Kind kind = Kind::Other;
    std::int32_t number = 0;
    std::u16string name;

    auto operator<=>(const Place&) const = default;
    bool operator==(const Place&) const = default;
};

// What one entry's usage is.
struct EntryUsage {
    // The names of the parts that reference the entry (as their relationship parts' names give
    // them; "/" for the package), each once, in code-unit order. Empty: not used.
    std::vector<std::u16string> sources;
    // The places those parts stand for, each once, in Place order.
    std::vector<Place> places;

    bool operator==(const EntryUsage&) const = default;
};

enum class UsageState : std::uint8_t {
    // The document has no relationship part (a ZIP file that is no package): nothing to show.
    NoRelationships,
    // A relationship part was damaged, too large or had too many relationships, or could not be
    // read: the document's usage is left empty.
    Skipped,
    // Every relationship part was read.
    Known,
};

// The relationships of one document package, collected part by part, and the usage of its entries.
class DocumentUsage {
public:
    DocumentUsage() = default;
    // Moved only: the references point into the object's own name store.
    DocumentUsage(DocumentUsage&&) = default;
    DocumentUsage& operator=(DocumentUsage&&) = default;
    DocumentUsage(const DocumentUsage&) = delete;
    DocumentUsage& operator=(const DocumentUsage&) = delete;

    UsageState State() const { return state_; }

    // Adds the relationships of the part sourceName (the name SourcePartOf gives; "/" for the
    // package). Internal targets only; an external one is ignored.
    void AddRelationships(const std::u16string& sourceName, const std::vector<Relationship>& relationships);
    // A relationship part could not be used: the document's usage is left empty.
    void MarkSkipped() { state_ = UsageState::Skipped; }
    // Sheet names by the sheets' part names (from the workbook and its relationships).
    void SetSheetName(std::u16string_view sheetPart, std::u16string name);

    // The part the package names its main part (the officeDocument relationship of "_rels/.rels"),
    // empty when it has none.
    std::u16string MainPart() const;
    // The targets of sourceName's relationships by relationship id (part names, resolved); kept for
    // the package and the workbook only.
    std::map<std::u16string, std::u16string> TargetsById(std::u16string_view sourceName) const;

    // The usage of the entry named entryName. Empty unless State() is Known.
    EntryUsage Of(std::u16string_view entryName) const;

private:
    struct Reference {
        std::u16string_view sourceName;  // as the relationship part's name gives it
        std::u16string_view sourceKey;   // PartKey of sourceName ("/" for the package)
        bool officeDocument = false;     // the package's relationship to its main part
    };
    void CollectPlaces(const Reference& reference, std::vector<std::u16string_view>* visited,
                       std::vector<Place>* places) const;
    bool PlaceOfPart(std::u16string_view name, std::u16string_view key, bool officeDocument, Place* place) const;

    UsageState state_ = UsageState::NoRelationships;
    // The source names and keys the references point into; a deque keeps them in place.
    std::deque<std::u16string> names_;
    // Target part key -> the references to it.
    std::map<std::u16string, std::vector<Reference>, std::less<>> referencedBy_;
    // Source part key -> (relationship id, resolved target name) of its relationships.
    std::map<std::u16string, std::vector<std::pair<std::u16string, std::u16string>>> targets_;
    // Sheet part key -> the sheet's name.
    std::map<std::u16string, std::u16string, std::less<>> sheetNames_;
};

// Reads the usage of the document open in reader: every relationship part (at most
// kMaxXmlPartBytes each), then the workbook's sheet names when the main part is a workbook. Reads
// only those parts. stopRequested is asked between entries; when it answers true the read ends
// with a Skipped usage. Never throws.
DocumentUsage ReadDocumentUsage(archive::ArchiveReader& reader, const std::function<bool()>& stopRequested = {});

// The same for the document at path, opened with a reader of its own. A document that cannot be
// opened has NoRelationships.
DocumentUsage ReadDocumentUsage(std::u16string_view path, const std::function<bool()>& stopRequested = {});

}  // namespace usage
