#pragma once

#include <string>
#include <vector>

// The entries of the image list's context menu, decided from the selection.
namespace transfer {

// Commands of the menu.
inline constexpr int kExportSelectedCommand = 2024;
inline constexpr int kExportSelectedToFolderCommand = 2021;
inline constexpr int kCopyPictureCommand = 2023;
inline constexpr int kCopyBase64Command = 2025;
inline constexpr int kPropertyStoreCommand = 2028;
inline constexpr int kPropertyItemIdsCommand = 2029;

// The developer marker file: with it in the working directory the developer entries are offered.
inline constexpr char16_t kDeveloperMarkerFile[] = u"kelvasto-developer.marker";

struct MenuEntry {
    enum class Kind { kCommand, kSeparator, kGreyed };
    Kind kind = Kind::kSeparator;
    // 0 for separators and greyed entries.
    int command = 0;
    std::u16string text;

    bool operator==(const MenuEntry&) const = default;
};

// The menu for the image list's selection mark (-1 for none), its number of selected rows, and
// whether the developer marker file is present. With no mark or no selected row: the greyed
// "Please select one Folder/File in the list" between two separators. Otherwise the two export
// entries, and with exactly one row selected the two clipboard copies, the two developer
// diagnostics (marker only) and a greyed end line. Texts in the current language.
std::vector<MenuEntry> ImageListMenuEntries(int selectionMark, int selectedCount, bool developerMarker);

}  // namespace transfer
