#pragma once

#include <string>
#include <string_view>
#include <vector>

// What a drag of image rows out of the image list offers: one record per selected row, each with a
// file of its own in the drag folder.
namespace transfer {

struct DragRecord {
    // The file's name in the drag folder: the entry's own file name, made safe for Windows and
    // numbered when another record of the same drag has that name.
    std::u16string fileName;
    // The item key of the row.
    std::u16string itemKey;
    // Drag folder + fileName.
    std::u16string fullPath;
    // 0 for the first selected row, 1 for the next, ...
    int ordinal = 0;
};

// The part after the last "\"; without one, after the last "/"; with neither, the text itself.
std::u16string_view NameAfterLastSeparator(std::u16string_view text);

// The drag file name of an item key before numbering: the name after the last separator, taken
// twice (c:\docs\a.docx\word/media/image1.png gives image1.png), through the export's safe-name
// rule, so that no name reaches a device, a stream or another folder.
std::u16string DragFileName(std::u16string_view itemKey);

// One record per key, in order. Names are compared without letter case, as Windows does, and a
// taken name is numbered as the export numbers it, from the last key to the first: the last
// image1.png keeps its name, the ones before it become image1 (1).png, image1 (2).png, ...
// dragFolder ends with "\". Throws std::bad_alloc.
std::vector<DragRecord> MakeDragRecords(const std::vector<std::u16string>& itemKeys, std::u16string_view dragFolder);

}  // namespace transfer
