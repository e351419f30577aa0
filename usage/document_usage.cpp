/*
 * Finds out where in an Office document an archive entry, such as a picture, is shown.
 * ReadDocumentUsage feeds the relationship parts of the zip to AddRelationships, which turns them
 * round: for each target it records the parts that reference it. Of then climbs from an entry
 * through these references until CollectPlaces meets parts that PlaceOfPart knows as a slide,
 * sheet, header or the like. Look-ups use the PartKey form of a name, while the name as given is
 * kept for display. Sheet names come last, because finding the workbook and its sheets needs the
 * relationships.
 */
#include "usage/document_usage.h"

#include <algorithm>
#include <cstring>

#include "archive/archive_reader.h"
#include "platform/utf.h"
#include "usage/part_names.h"

namespace usage {

namespace {

// How far a part that is no place of its own is followed up to the parts that reference it (a
// chart in a drawing in a sheet is two steps).
constexpr std::size_t kMaxClimb = 16;

// Archives with more entries than this are not catalogued either.
constexpr int kMaxEntries = 1000;

// Compared as an ending, because the transitional and the strict form of the relationship type
// differ in what precedes it.
constexpr std::u16string_view kOfficeDocumentType = u"/officeDocument";

// The result is a view into key and lives no longer than the text behind it.
std::u16string_view FileName(std::u16string_view key) {
    const std::size_t slash = key.rfind(u'/');
    return slash == std::u16string_view::npos ? key : key.substr(slash + 1);
}

// The innermost folder only: "ppt/slides/slide1.xml" gives "slides". A key without a slash gives
// an empty view.
std::u16string_view FolderName(std::u16string_view key) {
    const std::size_t slash = key.rfind(u'/');
    if (slash == std::u16string_view::npos) return {};
    const std::u16string_view folder = key.substr(0, slash);
    const std::size_t parent = folder.rfind(u'/');
    return parent == std::u16string_view::npos ? folder : folder.substr(parent + 1);
}

// "slide12.xml" with prefix "slide": 12; -1 when the name is not prefix + digits + ".xml".
int NumberAfter(std::u16string_view fileName, std::u16string_view prefix) {
    if (!fileName.starts_with(prefix) || !fileName.ends_with(u".xml")) return -1;
    // The 4 is the length of ".xml": "slide12.xml" has 11 characters, less 5 and 4 leaves the 2 of
    // "12". None of the prefixes in use can overlap with ".xml", so the length does not wrap below
    // zero.
    const std::u16string_view digits = fileName.substr(prefix.size(), fileName.size() - prefix.size() - 4);
    // Nine digits reach 999999999 at most, which still fits an int; a tenth could overflow it.
    if (digits.empty() || digits.size() > 9) return -1;
    int number = 0;
    for (const char16_t c : digits) {
        if (c < u'0' || c > u'9') return -1;
        number = number * 10 + (c - u'0');
    }
    return number;
}

// prefix + optional digits + ".xml".
bool NamedLike(std::u16string_view fileName, std::u16string_view prefix) {
    // "header.xml" and "header2.xml" match, "headers.xml" does not.
    return fileName == std::u16string(prefix) + u".xml" || NumberAfter(fileName, prefix) >= 0;
}

std::u16string WithoutExtension(std::u16string_view name) {
    const std::size_t dot = name.rfind(u'.');
    // A dot in front is part of the name, not the start of an extension, so ".rels" stays whole.
    return std::u16string(dot == std::u16string_view::npos || dot == 0 ? name : name.substr(0, dot));
}

// The bytes of entry index, when it is at most kMaxXmlPartBytes; false otherwise.
bool ReadPart(archive::ArchiveReader& reader, int index, std::uint32_t size, std::string_view* bytes) {
    // The directory's size is checked first, so that an oversized part is not even fetched. The
    // length really delivered is checked again below, as it need not agree with the directory.
    if (size > kMaxXmlPartBytes) return false;
    const std::uint8_t* data = nullptr;
    std::uint32_t length = 0;
    int isFile = 0;
    std::u16string name;
    if (!reader.GetEntry(index, &data, &length, &isFile, &name) || length > kMaxXmlPartBytes) return false;
    *bytes = std::string_view(reinterpret_cast<const char*>(data), length);
    return true;
}

// One entry of the archive directory: its index, size and part name (as the archive gives it).
struct DirectoryEntry {
    int index = 0;
    std::uint32_t size = 0;
    std::u16string name;
};

// Joins two sources by relationship id: the workbook's sheet elements give name and id, its
// relationships give id and part. A sheet "Budget" with id rId1, whose target is
// "xl/worksheets/sheet1.xml", names that part "Budget". Whatever fails on the way just leaves
// sheets without a name, and PlaceOfPart falls back to the file name.
void ReadSheetNames(archive::ArchiveReader& reader, const std::vector<DirectoryEntry>& entries, DocumentUsage* usage) {
    const std::u16string mainPart = usage->MainPart();
    const std::u16string mainKey = PartKey(mainPart);
    if (mainPart.empty() || FileName(mainKey).find(u"workbook") == std::u16string_view::npos) return;
    // Compared by key, because the relationship's target and the archive directory may spell the
    // same part differently.
    const auto found = std::find_if(entries.begin(), entries.end(),
                                    [&mainKey](const DirectoryEntry& entry) { return PartKey(entry.name) == mainKey; });
    if (found == entries.end()) return;
    std::string_view bytes;
    if (!ReadPart(reader, found->index, found->size, &bytes)) return;
    std::vector<std::pair<std::u16string, std::u16string>> sheets;  // name, relationship id
    ReadXmlElements(bytes, [&](std::string_view name, std::span<const XmlAttribute> attributes) {
        if (LocalName(name) != "sheet") return true;
        std::u16string sheetName;
        std::u16string id;
        for (const XmlAttribute& attribute : attributes) {
            if (attribute.name == "name") sheetName = platform::Utf8ToUtf16(attribute.value);
            // r:id: the id attribute in the relationships namespace (transitional or strict).
            else if (LocalName(attribute.name) == "id" && attribute.name != "id")
                id = platform::Utf8ToUtf16(attribute.value);
        }
        // Without an id the sheet cannot be matched to a part, and without a name there is nothing
        // to record.
        if (!sheetName.empty() && !id.empty()) sheets.emplace_back(std::move(sheetName), std::move(id));
        return true;
    });
    const std::map<std::u16string, std::u16string> targets = usage->TargetsById(mainPart);
    for (auto& [sheetName, id] : sheets) {
        const auto target = targets.find(id);
        if (target != targets.end()) usage->SetSheetName(target->second, std::move(sheetName));
    }
}

}  // namespace

void DocumentUsage::AddRelationships(const std::u16string& sourceName, const std::vector<Relationship>& relationships) {
    // Only the first step out of NoRelationships is made here; another state, once set, is left
    // alone. A relationship part without entries counts as well.
    if (state_ == UsageState::NoRelationships) state_ = UsageState::Known;
    // The references stored below hold views of the strings in names_, not copies. The strings
    // must therefore keep their address while names_ grows.
    const std::u16string_view name = names_.emplace_back(sourceName);
    // The package source is its own key, so that comparisons with kPackageSource hold for it.
    const std::u16string_view key =
        sourceName == kPackageSource ? name : std::u16string_view(names_.emplace_back(PartKey(sourceName)));
    const bool package = key == kPackageSource;
    // Relationship ids are looked up for the package's main part and the workbook's sheets only.
    const bool keepTargets = package || FileName(key).find(u"workbook") != std::u16string_view::npos;
    std::vector<std::pair<std::u16string, std::u16string>>* targets =
        keepTargets ? &targets_[std::u16string(key)] : nullptr;
    for (const Relationship& relationship : relationships) {
        // An external target lies outside the archive and cannot be one of its entries.
        if (relationship.external) continue;
        std::optional<std::u16string> target = ResolveTarget(sourceName, relationship.target);
        if (!target) continue;
        const bool officeDocument = package && relationship.type.ends_with(kOfficeDocumentType);
        // Filed under the target, with the source as the value: a drawing that points to
        // "../media/image1.png" is recorded as a reference of that image. The target is moved away
        // on the next line, so its key has to be taken first.
        referencedBy_[PartKey(*target)].push_back({name, key, officeDocument});
        if (targets) targets->emplace_back(relationship.id, std::move(*target));
    }
}

void DocumentUsage::SetSheetName(std::u16string_view sheetPart, std::u16string name) {
    sheetNames_[PartKey(sheetPart)] = std::move(name);
}

// The mark for the main part sits on the reference, not in targets_, so each target of the package
// is looked up in referencedBy_ until one carries it. The result is empty when no such target
// exists.
std::u16string DocumentUsage::MainPart() const {
    const auto package = targets_.find(std::u16string(kPackageSource));
    if (package == targets_.end()) return {};
    for (const auto& [id, target] : package->second) {
        const auto references = referencedBy_.find(PartKey(target));
        if (references == referencedBy_.end()) continue;
        for (const Reference& reference : references->second)
            if (reference.officeDocument) return target;
    }
    return {};
}

std::map<std::u16string, std::u16string> DocumentUsage::TargetsById(std::u16string_view sourceName) const {
    std::map<std::u16string, std::u16string> byId;
    const auto found = targets_.find(PartKey(sourceName));
    if (found == targets_.end()) return byId;
    // When an id occurs twice, emplace keeps the first target. Sources whose targets were not kept
    // by AddRelationships give an empty map.
    for (const auto& [id, target] : found->second) byId.emplace(id, target);
    return byId;
}

// The literals below are lower case and compared exactly, so key decides the kind, while name with
// its original spelling only supplies text to show. On false the caller must ignore place, which
// may have been written already.
bool DocumentUsage::PlaceOfPart(std::u16string_view name, std::u16string_view key, bool officeDocument,
                                Place* place) const {
    if (key == kPackageSource) {
        // The package itself references only its main part, properties and thumbnail; a picture
        // among them is the thumbnail.
        place->kind = Place::Kind::Thumbnail;
        return !officeDocument;
    }
    const std::u16string_view file = FileName(key);
    const std::u16string_view folder = FolderName(key);
    int number = -1;
    // The number is assigned inside the condition. A file in the folder that does not fit the
    // pattern yields -1 and goes on to the later branches.
    if (folder == u"slides" && (number = NumberAfter(file, u"slide")) >= 0) {
        *place = {Place::Kind::Slide, number, {}};
    } else if (folder == u"notesslides" && (number = NumberAfter(file, u"notesslide")) >= 0) {
        *place = {Place::Kind::Notes, number, {}};
    } else if (folder == u"slidelayouts") {
        *place = {Place::Kind::SlideLayout, 0, {}};
    } else if (folder == u"slidemasters") {
        *place = {Place::Kind::SlideMaster, 0, {}};
    } else if (folder == u"worksheets" || folder == u"chartsheets" || folder == u"dialogsheets" ||
               folder == u"macrosheets") {
        // Sheets are shown by the name from the workbook; "Sheet1.xml" without one becomes
        // "Sheet1".
        const auto sheet = sheetNames_.find(key);
        *place = {Place::Kind::Sheet, 0,
                  sheet != sheetNames_.end() ? sheet->second : WithoutExtension(FileName(name))};
    } else if (NamedLike(file, u"header")) {
        *place = {Place::Kind::Header, 0, {}};
    } else if (NamedLike(file, u"footer")) {
        *place = {Place::Kind::Footer, 0, {}};
    } else if (NamedLike(file, u"footnotes") || NamedLike(file, u"endnotes")) {
        *place = {Place::Kind::Footnotes, 0, {}};
    } else if (file.starts_with(u"comments") && file.ends_with(u".xml")) {
        *place = {Place::Kind::Comments, 0, {}};
    } else if (NamedLike(file, u"document")) {
        *place = {Place::Kind::Document, 0, {}};
    } else {
        return false;
    }
    return true;
}

// Climbs from a reference to the nearest parts that are places and stops there: for a picture in a
// drawing on a sheet, the drawing is passed through and the sheet is added. If several parts
// reference the drawing, each of them is followed.
void DocumentUsage::CollectPlaces(const Reference& reference, std::vector<std::u16string_view>* visited,
                                  std::vector<Place>* places) const {
    Place place;
    if (PlaceOfPart(reference.sourceName, reference.sourceKey, reference.officeDocument, &place)) {
        places->push_back(std::move(place));
        return;
    }
    // Only the reference to the main part gets here, and it says nothing about where the entry is
    // shown.
    if (reference.sourceKey == kPackageSource) return;
    // A part that is no place of its own (a drawing, a chart, a diagram) shows where the parts
    // that reference it show.
    const std::size_t placesBefore = places->size();
    // visited holds the current path, not all parts seen. It ends a cycle of references, yet a
    // part reached by two different paths is followed on both, because it is taken off again after
    // the climb.
    if (visited->size() < kMaxClimb &&
        std::find(visited->begin(), visited->end(), reference.sourceKey) == visited->end()) {
        visited->push_back(reference.sourceKey);
        // References from the package are passed over on the way up. Otherwise a picture inside a
        // part that the package references beside the main part would be taken for the thumbnail.
        const auto up = referencedBy_.find(reference.sourceKey);
        if (up != referencedBy_.end())
            for (const Reference& next : up->second)
                if (next.sourceKey != kPackageSource) CollectPlaces(next, visited, places);
        visited->pop_back();
    }
    // places is shared by the whole climb, so the size before tells whether this branch added
    // something. If not, the part itself stands in under its file name.
    if (places->size() == placesBefore)
        places->push_back({Place::Kind::Other, 0, WithoutExtension(FileName(reference.sourceName))});
}

EntryUsage DocumentUsage::Of(std::u16string_view entryName) const {
    EntryUsage usage;
    if (state_ != UsageState::Known) return usage;
    const auto found = referencedBy_.find(PartKey(entryName));
    if (found == referencedBy_.end()) return usage;
    // Shared by all references, as each CollectPlaces call takes off what it put on and leaves it
    // empty.
    std::vector<std::u16string_view> visited;
    for (const Reference& reference : found->second) {
        usage.sources.emplace_back(reference.sourceName);
        CollectPlaces(reference, &visited, &usage.places);
    }
    // One part may reference the same entry under several ids, and several paths may end at the
    // same place. Sorting brings equal items together, which unique needs.
    std::sort(usage.sources.begin(), usage.sources.end());
    usage.sources.erase(std::unique(usage.sources.begin(), usage.sources.end()), usage.sources.end());
    std::sort(usage.places.begin(), usage.places.end());
    usage.places.erase(std::unique(usage.places.begin(), usage.places.end()), usage.places.end());
    return usage;
}

// Runs in two passes over the archive: the first sorts the entries by name alone, the second reads
// the few that matter. Exceptions do not leave this function; they mark the usage as skipped.
DocumentUsage ReadDocumentUsage(archive::ArchiveReader& reader, const std::function<bool()>& stopRequested) {
    DocumentUsage usage;
    try {
        const int count = reader.GetEntryCount();
        // The limit itself is already too many: 999 entries are read, 1000 are not.
        if (count <= 0 || count >= kMaxEntries) return usage;
        // Kept: the relationship parts (with their source parts) and the entries that may be the
        // workbook; the names of the others are only looked at.
        std::vector<std::pair<DirectoryEntry, std::u16string>> relationshipParts;
        std::vector<DirectoryEntry> workbooks;
        std::u16string name;
        for (int i = 0; i < count; ++i) {
            std::uint32_t size = 0;
            name.clear();
            if (!reader.GetEntryInfo(i, &size, &name)) continue;
            if (std::optional<std::u16string> source = SourcePartOf(name)) {
                // Tested before the workbook name, as "xl/_rels/workbook.xml.rels" contains that
                // word too but is a relationship part.
                relationshipParts.push_back({{i, size, name}, std::move(*source)});
            } else if (PartKey(FileName(name)).find(u"workbook") != std::u16string::npos) {
                workbooks.push_back({i, size, name});
            }
        }
        std::vector<Relationship> relationships;
        for (const auto& [entry, source] : relationshipParts) {
            // Asked before each part, so a stop takes effect after at most the one being read.
            if (stopRequested && stopRequested()) {
                usage.MarkSkipped();
                return usage;
            }
            std::string_view bytes;
            if (!ReadPart(reader, entry.index, entry.size, &bytes) ||
                ParseRelationships(bytes, &relationships) != RelationshipsResult::Ok) {
                // One unreadable part gives up the whole document, since the missing references
                // could make the places of an entry incomplete without a sign of it.
                usage.MarkSkipped();
                return usage;
            }
            usage.AddRelationships(source, relationships);
        }
        // Known needs at least one relationship part; without any there is no main part to look
        // for.
        if (usage.State() == UsageState::Known) ReadSheetNames(reader, workbooks, &usage);
    } catch (...) {
        usage.MarkSkipped();
    }
    return usage;
}

DocumentUsage ReadDocumentUsage(std::u16string_view path, const std::function<bool()>& stopRequested) {
    archive::ArchiveReader reader;
    // Other archive types cannot be Office packages and get an empty usage, just like a file that
    // does not open.
    if (!reader.Open(path) || reader.Type() != archive::ArchiveType::Zip) return {};
    DocumentUsage usage = ReadDocumentUsage(reader, stopRequested);
    reader.Close();
    return usage;
}

}  // namespace usage
