#pragma once

#include <cstdint>
#include <string>

namespace catalogue {

// One image found inside a document: a record of the item table, or a row copy of one.
struct ImageItem {
    // Document path + "\" + entry name, lower-cased; unique in the item table.
    std::u16string key;
    // The entry's name inside the document as the archive reports it (word/media/image1.png).
    std::u16string entryName;
    // The document's path as it was taken in.
    std::u16string documentPath;
    // "ttt " + a decimal number + "." + extension, unique per run.
    std::u16string tempName;
    // Temp image folder + tempName: where the bytes are extracted on demand; also the item's
    // thumbnail key.
    std::u16string tempPath;
    // The file GetItemFile wrote; counts as present only when longer than 3 characters.
    std::u16string extractedPath;
    // Index of the entry in the document's archive.
    std::int32_t entryIndex = 0;
    // In a row copy: the key of the item table record it was copied from.
    std::u16string rowKey;
    // Thumbnail image id: -1 none, -2 painting started, otherwise the position in the thumbnail
    // image list.
    std::int32_t imageId = -1;
    // The entry's uncompressed size in bytes (sums over items are 64-bit: see SizeInBytes).
    std::int32_t size = 0;
    // The entry's CRC-32 as the archive directory gives it: with the size, what makes two rows
    // candidates for the same picture.
    std::uint32_t crc = 0;
    // Where the entry is used: an id of the tables' usage pool (usage::kUsageUnknown until the usage
    // worker has read the document).
    std::int32_t usageId = -1;
    // In a row copy: the first row whose entry has the same CRC-32 and size, or -1.
    std::int32_t sameAsRow = -1;
    // Size of the source image, stored by SetItemImageSize.
    std::int32_t imageWidth = 0;
    std::int32_t imageHeight = 0;
};

// The item's size as a byte count. The archive reports 32-bit unsigned sizes, which the record
// keeps in its signed field bit for bit; an entry of 2 GiB or more therefore still counts with its
// real size instead of a negative one.
inline std::uint64_t SizeInBytes(const ImageItem& item) {
    return static_cast<std::uint32_t>(item.size);
}

}  // namespace catalogue
