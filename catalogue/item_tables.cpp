#include "catalogue/item_tables.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <memory>
#include <utility>

#include "archive/archive_reader.h"
#include "catalogue/format_size.h"
#include "catalogue/image_scan.h"
#include "i18n/language_pack.h"
#include "i18n/text_ids.h"
#include "platform/file_system.h"
#include "platform/output_file.h"
#include "platform/remove_file.h"
#include "platform/text.h"
#include "platform/utf.h"
#include "usage/duplicates.h"
#include "usage/place_text.h"

namespace catalogue {
namespace {

// Copies text into a list view's text buffer, cut to its capacity, always terminated.
void CopyCut(std::u16string_view text, char16_t* buffer, int capacity) {
    const std::size_t room = static_cast<std::size_t>(capacity) - 1;
    const std::size_t length = text.size() < room ? text.size() : room;
    text.copy(buffer, length);
    buffer[length] = u'\0';
}

}  // namespace

ItemTables::ItemTables(ListView* listView) : listView_(listView) {}

void ItemTables::SetListView(ListView* listView) { listView_ = listView; }

void ItemTables::RefreshList(bool resetImageIds) {
    try {
        // The list view is told with the lock released: it may belong to another thread that is
        // waiting for the lock to answer a display-info request.
        int count = 0;
        int distinct = 0;
        std::uint64_t total = 0;
        {
            const std::lock_guard lock(ItemTableLock);
            RowTable.clear();
            RowTable.reserve(ItemTable.size() < INT_MAX ? ItemTable.size() : INT_MAX);
            std::vector<usage::ContentKey> contents;
            contents.reserve(RowTable.capacity());
            for (const ItemMap::value_type& record : ItemTable) {
                if (RowTable.size() == INT_MAX) break;  // the list view counts rows in an int
                StoredRow& row = RowTable.emplace_back();
                row.record = &record;
                row.usageId = record.second.usageId;
                row.imageId = resetImageIds ? -1 : record.second.imageId;
                row.imageWidth = record.second.imageWidth;
                row.imageHeight = record.second.imageHeight;
                const std::uint64_t size = static_cast<std::uint32_t>(record.second.size);
                total += size;
                contents.push_back({size, record.second.crc});
            }
            count = static_cast<int>(RowTable.size());
            const std::vector<int> firstRows = usage::CandidateFirstRows(contents);
            distinctCount_ = 0;
            for (std::size_t i = 0; i < RowTable.size(); ++i) {
                const int first = firstRows[i];
                RowTable[i].sameAsRow = first == static_cast<int>(i) ? -1 : first;
                if (first == static_cast<int>(i)) ++distinctCount_;
            }
            distinct = distinctCount_;
            usageCursor_ = 0;
        }
        if (!listView_) return;
        listView_->RowsChanged();
        char countText[16];
        std::snprintf(countText, sizeof countText, "%d ", count);
        std::u16string status = std::u16string(i18n::GetText(i18n::kTextReady)) + u" // " +
                                i18n::GetText(i18n::kTextItems) + u":" + platform::AsciiToUtf16(countText) +
                                FormatSize(total);
        if (distinct != count) status += u" " + usage::FormatNumberText(i18n::kTextDistinct, distinct);
        listView_->SetStatusBarText(status);
    } catch (...) {
        // Out of memory while copying rows: the list keeps whatever count it was last given.
    }
}

void ItemTables::ClearItemTables() {
    const std::lock_guard lock(ItemTableLock);
    RowTable.clear();
    ItemTable.clear();
    haveLastTaken_ = false;
    lastDocument_.reset();
    ++clearCount_;
    usagePool_.Clear();
    usageCursor_ = 0;
    distinctCount_ = 0;
}

bool ItemTables::GetRowText(int row, int column, char16_t* buffer, int capacity) {
    if (!buffer || capacity <= 0 || column < 0 || column > 2) return false;
    try {
        const std::lock_guard lock(ItemTableLock);
        if (row < 0 || static_cast<std::size_t>(row) >= RowTable.size()) return false;
        const StoredRow& stored = RowTable[static_cast<std::size_t>(row)];
        const StoredItem& item = stored.record->second;
        if (column == 0) {
            CopyCut(*item.documentPath + u"\t (" + item.entryName + u") ", buffer, capacity);
        } else if (column == 1) {
            CopyCut(FormatSize(static_cast<std::uint32_t>(item.size)), buffer, capacity);
        } else {
            CopyCut(UsageTextOf(stored), buffer, capacity);
        }
        return true;
    } catch (...) {
        return false;
    }
}

std::u16string ItemTables::GetItemKey(int row) {
    try {
        const std::lock_guard lock(ItemTableLock);
        if (row < 0 || static_cast<std::size_t>(row) >= RowTable.size()) return {};
        const ItemMap::value_type& record = *RowTable[static_cast<std::size_t>(row)].record;
        const std::u16string tempName = TempNameOf(record.first, record.second);
        return tempName.empty() ? std::u16string() : TempImageFolder() + tempName;
    } catch (...) {
        return {};
    }
}

std::u16string ItemTables::GetItemFile(int row) {
    try {
        const ItemMap::value_type* record = nullptr;
        std::shared_ptr<const std::u16string> documentPath;
        std::u16string tempName;
        std::int32_t entryIndex = 0;
        std::u16string extractedPath;
        {
            const std::lock_guard lock(ItemTableLock);
            if (row < 0 || static_cast<std::size_t>(row) >= RowTable.size()) return {};
            const StoredRow& current = RowTable[static_cast<std::size_t>(row)];
            extractedPath = current.extractedPath;
            record = current.record;
            documentPath = record->second.documentPath;
            tempName = TempNameOf(record->first, record->second);
            entryIndex = record->second.entryIndex;
        }
        // The painter deletes the file once the picture is made; a row painted again (the image list
        // started again, or a picture was not kept after a view change) needs it anew.
        if (extractedPath.size() > 3 && platform::IsExistingFile(extractedPath)) return extractedPath;
        if (tempName.empty()) return {};  // a record the scan did not make has no file name

        // The archive and file work runs without the lock.
        archive::ArchiveReader reader;
        if (!reader.Open(*documentPath)) return {};
        const std::u16string folder = TempImageFolder();
        // The folder is made when missing; failing because it exists is the usual case.
        std::u16string_view created(folder);
        if (created.ends_with(u'\\')) created.remove_suffix(1);
        platform::CreateFolder(created);
        // The path is the answer even when the file cannot be written: the painter then finds no
        // picture in it, and the row is not extracted again until the next rebuild.
        // The entry goes into the file in pieces, checked at the end: a file that fails the check is
        // removed, and so is one that could not be written whole.
        const std::u16string path = folder + tempName;
        const archive::ExtractStatus status = reader.ExtractTo(entryIndex, path, platform::CreateMode::kReplace);
        reader.Close();
        if (status == archive::ExtractStatus::kReadFailed) return {};

        {
            // The rows may have been rebuilt meanwhile; the path goes only to the same row copy.
            const std::lock_guard lock(ItemTableLock);
            if (static_cast<std::size_t>(row) < RowTable.size()) {
                StoredRow& current = RowTable[static_cast<std::size_t>(row)];
                if (current.record == record && TempNameOf(record->first, record->second) == tempName) {
                    current.extractedPath = path;
                }
            }
        }
        return path;
    } catch (...) {
        return {};
    }
}

void ItemTables::SetItemImageId(int row, int id) {
    const std::lock_guard lock(ItemTableLock);
    if (row < 0 || static_cast<std::size_t>(row) >= RowTable.size()) return;
    RowTable[static_cast<std::size_t>(row)].imageId = id;
}

void ItemTables::ItemNotify(std::u16string_view, int) {}

void ItemTables::ResetItemImageIds() {
    const std::lock_guard lock(ItemTableLock);
    for (StoredRow& item : RowTable) item.imageId = -1;
}

void ItemTables::ReleaseItemFile(std::u16string_view path) { platform::RemoveFile(path); }

int ItemTables::GetItemImageId(int row) {
    const std::lock_guard lock(ItemTableLock);
    if (row < 0 || static_cast<std::size_t>(row) >= RowTable.size()) return -1;
    return RowTable[static_cast<std::size_t>(row)].imageId;
}

void ItemTables::SetItemImageSize(int row, int width, int height) {
    const std::lock_guard lock(ItemTableLock);
    if (row < 0 || static_cast<std::size_t>(row) >= RowTable.size()) return;
    StoredRow& item = RowTable[static_cast<std::size_t>(row)];
    item.imageWidth = width;
    item.imageHeight = height;
}

std::u16string ItemTables::UsageTextOf(const StoredRow& row) const {
    std::u16string text;
    if (row.usageId > usage::kUsageNone) text = usage::PlacesText(usagePool_.Get(row.usageId).places);
    if (row.sameAsRow >= 0) {
        if (!text.empty()) text += u"; ";
        text += usage::FormatNumberText(i18n::kTextSameAsRow, static_cast<long long>(row.sameAsRow) + 1);
    }
    return text;
}

std::u16string ItemTables::UsageText(int row) const {
    try {
        const std::lock_guard lock(ItemTableLock);
        if (row < 0 || static_cast<std::size_t>(row) >= RowTable.size()) return {};
        return UsageTextOf(RowTable[static_cast<std::size_t>(row)]);
    } catch (...) {
        return {};
    }
}

usage::EntryUsage ItemTables::UsageOfRow(int row) const {
    try {
        const std::lock_guard lock(ItemTableLock);
        if (row < 0 || static_cast<std::size_t>(row) >= RowTable.size()) return {};
        return usagePool_.Get(RowTable[static_cast<std::size_t>(row)].usageId);
    } catch (...) {
        return {};
    }
}

bool ItemTables::UsageKnown(int row) const {
    const std::lock_guard lock(ItemTableLock);
    if (row < 0 || static_cast<std::size_t>(row) >= RowTable.size()) return false;
    return RowTable[static_cast<std::size_t>(row)].usageId != usage::kUsageUnknown;
}

int ItemTables::DistinctCount() const {
    const std::lock_guard lock(ItemTableLock);
    return distinctCount_;
}

std::size_t ItemTables::UsageMemoryBytes() const {
    const std::lock_guard lock(ItemTableLock);
    return usagePool_.MemoryBytes();
}

std::optional<std::u16string> ItemTables::NextDocumentWithoutUsage(int first, int last) {
    try {
        const std::lock_guard lock(ItemTableLock);
        const auto handOut = [this](std::size_t row) {
            // The document's rows (next to each other in key order, sharing its path) are not
            // handed out again: until its usage is stored they show nothing, as unknown ones do.
            const std::shared_ptr<const std::u16string>& document = RowTable[row].record->second.documentPath;
            const auto sameDocument = [&](std::size_t other) {
                return RowTable[other].record->second.documentPath == document;
            };
            std::size_t begin = row;
            while (begin > 0 && sameDocument(begin - 1)) --begin;
            for (std::size_t other = begin; other < RowTable.size() && sameDocument(other); ++other) {
                if (RowTable[other].usageId == usage::kUsageUnknown) RowTable[other].usageId = usage::kUsageNone;
            }
            return *document;
        };
        if (first < 0) first = 0;
        for (std::size_t row = static_cast<std::size_t>(first);
             last >= first && row <= static_cast<std::size_t>(last) && row < RowTable.size(); ++row)
            if (RowTable[row].usageId == usage::kUsageUnknown) return handOut(row);
        for (; usageCursor_ < RowTable.size(); ++usageCursor_)
            if (RowTable[usageCursor_].usageId == usage::kUsageUnknown) return handOut(usageCursor_);
        return std::nullopt;
    } catch (...) {
        return std::nullopt;
    }
}

void ItemTables::StoreDocumentUsage(std::u16string_view documentPath, const usage::DocumentUsage& documentUsage) {
    try {
        // The document's records are the keys that begin with its lower-cased path and a "", as the
        // scan makes them; its rows are the same keys in RowTable, in the same order.
        std::u16string prefix = platform::LowerCase(documentPath);
        prefix += u'\\';
        const bool known = documentUsage.State() == usage::UsageState::Known;
        // The usages are worked out without the lock; only the ids are stored under it. The records
        // stay where they are unless the tables are cleared meanwhile.
        struct Entry {
            ItemMap::iterator record;
            std::u16string name;
            usage::EntryUsage usage;
        };
        std::vector<Entry> entries;
        std::uint64_t clears = 0;
        {
            const std::lock_guard lock(ItemTableLock);
            clears = clearCount_;
            for (auto it = ItemTable.lower_bound(prefix); it != ItemTable.end() && it->first.starts_with(prefix); ++it)
                entries.push_back({it, it->second.entryName, {}});
        }
        if (known)
            for (Entry& entry : entries) entry.usage = documentUsage.Of(entry.name);
        const std::lock_guard lock(ItemTableLock);
        if (clearCount_ != clears) return;  // cleared meanwhile: the records are gone
        const auto rowLess = [](const StoredRow& row, std::u16string_view key) {
            return KeyLess()(row.record->first, key);
        };
        // The document's rows follow each other in the records' order: one search for the first,
        // then a step at a time.
        auto row = std::lower_bound(RowTable.begin(), RowTable.end(), std::u16string_view(prefix), rowLess);
        for (const Entry& entry : entries) {
            const std::int32_t id = known ? usagePool_.Intern(entry.usage) : usage::kUsageNone;
            entry.record->second.usageId = id;
            while (row != RowTable.end() && row->record != &*entry.record && rowLess(*row, entry.record->first)) ++row;
            if (row != RowTable.end() && row->record == &*entry.record) {
                row->usageId = id;
                ++row;
            }
        }
    } catch (...) {
        // Out of memory: the document's rows keep what they had.
    }
}

std::vector<int> ItemTables::ConfirmedFirstRows(const std::vector<int>& rows,
                                               const std::function<bool()>& stopRequested) {
    std::vector<usage::ContentKey> contents;
    std::vector<std::pair<std::u16string, std::int32_t>> entries;  // document path, entry index
    {
        const std::lock_guard lock(ItemTableLock);
        for (const int row : rows) {
            const bool present = row >= 0 && static_cast<std::size_t>(row) < RowTable.size();
            const StoredItem* item = present ? &RowTable[static_cast<std::size_t>(row)].record->second : nullptr;
            // A row that is gone gets a key no other row can have.
            contents.push_back(item ? usage::ContentKey{static_cast<std::uint32_t>(item->size), item->crc}
                                    : usage::ContentKey{UINT64_MAX - contents.size(), 0});
            entries.emplace_back(item ? *item->documentPath : std::u16string(), item ? item->entryIndex : -1);
        }
    }
    archive::ArchiveReader reader;
    std::u16string openPath;
    bool open = false;
    const auto read = [&](int index, std::vector<std::uint8_t>* bytes) {
        const auto& [path, entryIndex] = entries[static_cast<std::size_t>(index)];
        if (entryIndex < 0) return false;
        if (!open || path != openPath) {
            reader.Close();
            openPath = path;
            open = reader.Open(path);
        }
        const std::uint8_t* data = nullptr;
        std::uint32_t size = 0;
        int isFile = 0;
        std::u16string name;
        if (!open || !reader.GetEntry(entryIndex, &data, &size, &isFile, &name)) return false;
        bytes->assign(data, data + size);
        return true;
    };
    const std::vector<int> firsts = usage::ConfirmedFirstRows(contents, read, stopRequested);
    std::vector<int> answer;
    if (firsts.empty() && !rows.empty()) return answer;
    answer.reserve(rows.size());
    for (const int first : firsts) answer.push_back(rows[static_cast<std::size_t>(first)]);
    return answer;
}

int ItemTables::RowCount() const {
    const std::lock_guard lock(ItemTableLock);
    return static_cast<int>(RowTable.size());
}

std::optional<ImageItem> ItemTables::GetRow(int row) const {
    try {
        const std::lock_guard lock(ItemTableLock);
        if (row < 0 || static_cast<std::size_t>(row) >= RowTable.size()) return std::nullopt;
        return ExpandRow(RowTable[static_cast<std::size_t>(row)]);
    } catch (...) {
        return std::nullopt;
    }
}

std::optional<ItemTables::RowSource> ItemTables::GetRowSource(int row) const {
    try {
        const std::lock_guard lock(ItemTableLock);
        if (row < 0 || static_cast<std::size_t>(row) >= RowTable.size()) return std::nullopt;
        const ItemMap::value_type& record = *RowTable[static_cast<std::size_t>(row)].record;
        return RowSource{record.first,
                         record.second.documentPath,
                         record.second.entryName,
                         TempNameOf(record.first, record.second),
                         record.second.entryIndex,
                         static_cast<std::uint32_t>(record.second.size)};
    } catch (...) {
        return std::nullopt;
    }
}

std::optional<std::uint64_t> ItemTables::GetRowSize(int row) const {
    const std::lock_guard lock(ItemTableLock);
    if (row < 0 || static_cast<std::size_t>(row) >= RowTable.size()) return std::nullopt;
    return static_cast<std::uint32_t>(RowTable[static_cast<std::size_t>(row)].record->second.size);
}

std::optional<ImageItem> ItemTables::FindItem(std::u16string_view key) const {
    try {
        const std::lock_guard lock(ItemTableLock);
        const auto found = ItemTable.find(key);
        if (found == ItemTable.end()) return std::nullopt;
        return Expand(*found);
    } catch (...) {
        return std::nullopt;
    }
}

std::size_t ItemTables::ItemCount() const {
    const std::lock_guard lock(ItemTableLock);
    return ItemTable.size();
}

bool ItemTables::KeyLess::operator()(std::u16string_view a, std::u16string_view b) const {
    const std::size_t common = a.size() < b.size() ? a.size() : b.size();
    std::size_t i = 0;
    // Four code units at a time up to the first block that differs; equal blocks compare equal in
    // any byte order.
    for (; i + 4 <= common; i += 4) {
        std::uint64_t x = 0;
        std::uint64_t y = 0;
        std::memcpy(&x, a.data() + i, sizeof x);
        std::memcpy(&y, b.data() + i, sizeof y);
        if (x != y) break;
    }
    for (; i < common; ++i) {
        if (a[i] != b[i]) return a[i] < b[i];
    }
    return a.size() < b.size();
}

ItemTables::StoredItem& ItemTables::TakeItem(const std::u16string& key) {
    // With the hint right after the last record taken, a key that belongs there (or is that very
    // record's successor) costs two comparisons; any other key is searched for from the root.
    const auto hint = haveLastTaken_ ? std::next(lastTaken_) : ItemTable.end();
    lastTaken_ = ItemTable.try_emplace(hint, key);
    haveLastTaken_ = true;
    return lastTaken_->second;
}

std::u16string ItemTables::TempNameOf(const std::u16string& key, const StoredItem& item) {
    if (item.tempNumber < 0) return item.otherTempName;
    char number[32];
    const int length = std::snprintf(number, sizeof number, "ttt %lld.", static_cast<long long>(item.tempNumber));
    std::u16string name(number, number + (length > 0 && length < static_cast<int>(sizeof number) ? length : 0));
    const std::size_t dot = key.rfind(u'.');
    if (dot != std::u16string::npos) name.append(key, dot + 1);
    return name;
}

ImageItem ItemTables::Expand(const ItemMap::value_type& record) const {
    const StoredItem& stored = record.second;
    ImageItem item;
    item.key = record.first;
    item.entryName = stored.entryName;
    if (stored.documentPath) item.documentPath = *stored.documentPath;
    item.tempName = TempNameOf(record.first, stored);
    if (!item.tempName.empty()) item.tempPath = TempImageFolder() + item.tempName;
    item.entryIndex = stored.entryIndex;
    item.size = stored.size;
    item.crc = stored.crc;
    item.usageId = stored.usageId;
    item.imageId = stored.imageId;
    item.imageWidth = stored.imageWidth;
    item.imageHeight = stored.imageHeight;
    return item;
}

ImageItem ItemTables::ExpandRow(const StoredRow& row) const {
    ImageItem item = Expand(*row.record);
    item.rowKey = row.record->first;
    item.extractedPath = row.extractedPath;
    item.imageId = row.imageId;
    item.usageId = row.usageId;
    item.sameAsRow = row.sameAsRow;
    item.imageWidth = row.imageWidth;
    item.imageHeight = row.imageHeight;
    return item;
}

void ItemTables::Store(const std::u16string& key, ImageItem&& item, StoredItem* stored) {
    if (lastDocument_ && *lastDocument_ == item.documentPath) {
        stored->documentPath = lastDocument_;
    } else if (!stored->documentPath || *stored->documentPath != item.documentPath) {
        lastDocument_ = std::make_shared<const std::u16string>(std::move(item.documentPath));
        stored->documentPath = lastDocument_;
    }
    stored->entryName = std::move(item.entryName);
    // The scan's temporary names are "ttt " + a number + "." + the key's extension: the number is
    // kept. Any other name is kept as it is.
    stored->tempNumber = -1;
    stored->otherTempName.clear();
    const std::u16string_view name = item.tempName;
    if (!name.empty()) {
        std::int64_t number = 0;
        std::size_t at = 4;
        bool digits = name.starts_with(u"ttt ") && name.size() > at && name[at] >= u'0' && name[at] <= u'9';
        for (; digits && at < name.size() && name[at] >= u'0' && name[at] <= u'9' && number < (INT64_MAX - 9) / 10;
             ++at) {
            number = number * 10 + (name[at] - u'0');
        }
        StoredItem probe;
        probe.tempNumber = number;
        if (digits && TempNameOf(key, probe) == name) {
            stored->tempNumber = number;
        } else {
            stored->otherTempName = std::move(item.tempName);
        }
    }
    stored->entryIndex = item.entryIndex;
    stored->size = item.size;
    stored->crc = item.crc;
    stored->usageId = item.usageId;
    stored->imageId = item.imageId;
    stored->imageWidth = item.imageWidth;
    stored->imageHeight = item.imageHeight;
}

}  // namespace catalogue
