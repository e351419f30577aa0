#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "catalogue/image_item.h"
#include "catalogue/list_view.h"
#include "catalogue/thumbnail_rows.h"
#include "usage/usage_pool.h"
#include "usage/usage_worker.h"

namespace catalogue {

// The program's catalogue: one record per image found in the documents (ItemTable, keyed by the
// item key) and its numbering as rows of the virtual image list (RowTable, rebuilt by RefreshList).
//
// Threads: every public operation may be called from any thread (interface thread, scan worker,
// thumbnail worker, export worker); each holds ItemTableLock for its own table access only, never
// across archive or file work and never while calling the list view.
//
// The tables are the rows of the thumbnail worker: they answer its hooks from the row copies; a row
// beyond the row count (or negative) makes them do nothing and answer empty or -1.
class ItemTables : public ThumbnailRows, public usage::UsageRows {
public:
    // listView may be null (no list attached yet); it must outlive this object.
    explicit ItemTables(ListView* listView = nullptr);
    ItemTables(const ItemTables&) = delete;
    ItemTables& operator=(const ItemTables&) = delete;

    // Attaches the image list. Call before any worker uses the tables.
    void SetListView(ListView* listView);

    // Rebuilds RowTable from ItemTable in key order (image ids reset to -1 when resetImageIds),
    // sets the list's row count and writes the status line "Ready // Items:<n> <total size>", with
    // " (<m> distinct)" after it when only m different (CRC-32, size) pairs are among the n rows.
    void RefreshList(bool resetImageIds);
    // Empties RowTable and ItemTable. Deletes no temporary file.
    void ClearItemTables();
    // Text of a cell for the list view's display-info request, copied into buffer and cut to
    // capacity (terminator included). Column 0: "<documentPath>\t (<entryName>) "; column 1: the
    // size text; column 2: where the entry is used (UsageText). False (buffer untouched) for a row
    // beyond the row count, another column, or no buffer.
    bool GetRowText(int row, int column, char16_t* buffer, int capacity);

    // The row's tempPath; empty beyond the row count.
    std::u16string GetItemKey(int row) override;
    // A file holding the row's image bytes, extracted on demand into the temp image folder (once per
    // row copy while the file is there). Empty when the document or entry cannot be read.
    std::u16string GetItemFile(int row) override;
    // Stores the row's thumbnail image id.
    void SetItemImageId(int row, int id) override;
    // Does nothing.
    void ItemNotify(std::u16string_view text, int number) override;
    // Deletes the file at path (the painter is done with it).
    void ReleaseItemFile(std::u16string_view path) override;
    // The row's thumbnail image id; -1 beyond the row count.
    int GetItemImageId(int row) override;
    // Stores the size of the row's source image.
    void SetItemImageSize(int row, int width, int height) override;
    // Every row copy's image id back to -1.
    void ResetItemImageIds() override;

    // Column 2 of a row in the current language: its places ("slide 3, slide 7", "not used"; nothing
    // while its document's usage is unknown or for a document without relationships), then, when an
    // earlier row has the same CRC-32 and size, "= row N" (N counted from 1), after "; " when there
    // are places. Empty beyond the row count.
    std::u16string UsageText(int row) const;
    // The usage of a row (empty while unknown or beyond the row count).
    usage::EntryUsage UsageOfRow(int row) const;
    // Whether the usage of the row's document has been read (false beyond the row count).
    bool UsageKnown(int row) const;
    // Different (CRC-32, size) pairs among the rows of the last RefreshList.
    int DistinctCount() const;
    // Heap bytes of the usage pool.
    std::size_t UsageMemoryBytes() const;
    // For each of the given rows, the first of them (in the order given) whose entry bytes equal its
    // own; the row itself when none before it does or its bytes cannot be read. Only rows that share
    // CRC-32 and size with another given row are read, one document at a time. Nothing when
    // stopRequested (may be empty) answers true between two reads.
    std::vector<int> ConfirmedFirstRows(const std::vector<int>& rows, const std::function<bool()>& stopRequested = {});

    // usage::UsageRows, for the usage worker.
    std::optional<std::u16string> NextDocumentWithoutUsage(int first, int last) override;
    void StoreDocumentUsage(std::u16string_view documentPath, const usage::DocumentUsage& usage) override;

    // Rows of the last RefreshList.
    int RowCount() const;
    // A copy of the row, or nothing beyond the row count.
    std::optional<ImageItem> GetRow(int row) const;
    // A copy of the ItemTable record with this key, or nothing; never inserts.
    std::optional<ImageItem> FindItem(std::u16string_view key) const;

    // What an extraction of a row's entry needs, without a copy of the whole row.
    struct RowSource {
        std::u16string key;
        std::shared_ptr<const std::u16string> documentPath;  // never null
        std::u16string entryName;
        std::u16string tempName;
        std::int32_t entryIndex = 0;
        std::uint64_t size = 0;
    };
    // The row's record as ItemTable holds it now, or nothing beyond the row count.
    std::optional<RowSource> GetRowSource(int row) const;
    // The row's size in bytes, or nothing beyond the row count.
    std::optional<std::uint64_t> GetRowSize(int row) const;
    // Records in ItemTable.
    std::size_t ItemCount() const;
    // Takes the ItemTable record for key, creating it with the defaults when absent (an existing
    // record keeps its fields), and lets update (called with an ImageItem&) change it, all under
    // ItemTableLock. update must be quick and must not call back into this object. False when memory
    // ran out or update threw.
    template <typename Update>
    bool UpdateItem(const std::u16string& key, Update&& update) {
        try {
            const std::lock_guard lock(ItemTableLock);
            StoredItem& stored = TakeItem(key);
            ImageItem item = stored.documentPath ? Expand(*lastTaken_) : ImageItem();
            update(item);
            Store(key, std::move(item), &stored);
            return true;
        } catch (...) {
            return false;
        }
    }

    // The plain code-unit order of the item keys (as wcscmp), a few units at a time: the keys of
    // one document share its whole path.
    struct KeyLess {
        using is_transparent = void;
        bool operator()(std::u16string_view a, std::u16string_view b) const;
    };

private:
    // What ItemTable keeps of a record (the rest is derived when a copy is made): the key only as the
    // map's key, the document path once per document (shared by its records), the temporary name as
    // its number (its extension is the key's), the temp path not at all (temp image folder +
    // temporary name). A record's extracted path, row key and "same as" row are not kept: only the
    // rows have them.
    struct StoredItem {
        std::shared_ptr<const std::u16string> documentPath;
        std::u16string entryName;
        std::u16string otherTempName;  // a temporary name not of the scan's form; mostly empty
        std::int64_t tempNumber = -1;  // the temporary name "ttt <n>.<ext>"; -1 for none
        std::int32_t entryIndex = 0;
        std::int32_t size = 0;
        std::uint32_t crc = 0;
        std::int32_t usageId = -1;
        // A record's own image id and size, which a row starts from (the hooks set the rows').
        std::int32_t imageId = -1;
        std::int32_t imageWidth = 0;
        std::int32_t imageHeight = 0;
    };
    using ItemMap = std::map<std::u16string, StoredItem, KeyLess>;
    // A row: its record (ItemTable's nodes stay where they are until ClearItemTables, which empties
    // RowTable too) and the fields that live only in the row.
    struct StoredRow {
        const ItemMap::value_type* record = nullptr;
        std::u16string extractedPath;
        std::int32_t imageId = -1;
        std::int32_t usageId = -1;
        std::int32_t sameAsRow = -1;
        std::int32_t imageWidth = 0;
        std::int32_t imageHeight = 0;
    };

public:
    // The bytes a record and its row keep for the usage column and the equal pictures.
    static constexpr std::size_t kUsageBytesPerRow = sizeof(StoredItem::crc) + sizeof(StoredItem::usageId) +
                                                     sizeof(StoredRow::usageId) + sizeof(StoredRow::sameAsRow);

private:
    // The record for key, created with the defaults when absent. The caller holds ItemTableLock.
    StoredItem& TakeItem(const std::u16string& key);
    // The record as an ImageItem, and back (the document path shared with the record before when
    // it is the same). The caller holds ItemTableLock.
    ImageItem Expand(const ItemMap::value_type& record) const;
    ImageItem ExpandRow(const StoredRow& row) const;
    void Store(const std::u16string& key, ImageItem&& item, StoredItem* stored);
    static std::u16string TempNameOf(const std::u16string& key, const StoredItem& item);
    // UsageText of a row. The caller holds ItemTableLock.
    std::u16string UsageTextOf(const StoredRow& row) const;

    // Guards ItemTable and RowTable. Held for one insertion or update, one hook call, one
    // display-info answer, one row lookup, and the table part of RefreshList and ClearItemTables.
    mutable std::mutex ItemTableLock;
    // Item key -> record, in plain code-unit order of the keys (as wcscmp).
    ItemMap ItemTable;
    // The record TakeItem answered last: a document's entries mostly come in key order, so the next
    // key mostly belongs right after it. Valid while lastTaken_ is set; the records are only
    // removed all at once, by ClearItemTables.
    ItemMap::iterator lastTaken_;
    bool haveLastTaken_ = false;
    // How often ClearItemTables ran: records found before a release of the lock are still there
    // when it has not run since.
    std::uint64_t clearCount_ = 0;
    // The document path stored last, shared with the next record of the same document.
    std::shared_ptr<const std::u16string> lastDocument_;
    // Row number -> row, rows 0 .. count - 1 in key order.
    std::vector<StoredRow> RowTable;
    // The distinct usages of the records' usageId; the next row NextDocumentWithoutUsage looks at
    // after the visible ones; the distinct count of the last RefreshList.
    usage::UsagePool usagePool_;
    std::size_t usageCursor_ = 0;
    int distinctCount_ = 0;

    ListView* listView_ = nullptr;
};

}  // namespace catalogue
