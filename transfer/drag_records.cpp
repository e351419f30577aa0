#include "transfer/drag_records.h"

#include <set>

#include "export/export_worker.h"
#include "platform/text.h"

namespace transfer {

std::u16string_view NameAfterLastSeparator(std::u16string_view text) {
    std::size_t cut = text.rfind(u'\\');
    if (cut == std::u16string_view::npos) cut = text.rfind(u'/');
    return cut == std::u16string_view::npos ? text : text.substr(cut + 1);
}

std::u16string DragFileName(std::u16string_view itemKey) {
    return exporter::SafeFileName(NameAfterLastSeparator(NameAfterLastSeparator(itemKey)));
}

std::vector<DragRecord> MakeDragRecords(const std::vector<std::u16string>& itemKeys, std::u16string_view dragFolder) {
    std::vector<DragRecord> records(itemKeys.size());
    std::set<std::u16string> taken;
    // Named last row first, as the export names them: of two items with the same name, the later
    // row gets the bare name, so a drag and an export of the same rows give the same names.
    for (std::size_t i = itemKeys.size(); i-- > 0;) {
        const std::u16string name = DragFileName(itemKeys[i]);
        std::u16string fileName = name;
        // Every record takes one name, so at most records.size() numbers are ever tried.
        for (int number = 1; !taken.insert(platform::LowerCase(fileName)).second; ++number) {
            fileName = exporter::NumberedFileName(name, number);
        }
        DragRecord& record = records[i];
        record.fullPath = std::u16string(dragFolder) + fileName;
        record.fileName = std::move(fileName);
        record.itemKey = itemKeys[i];
        record.ordinal = static_cast<int>(i);
    }
    return records;
}

}  // namespace transfer
