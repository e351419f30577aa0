/*
 * Decides the image list's context menu as plain data, which can be compared without opening a
 * menu. The selection leads to a hint, to the two exports, or to the exports followed by the
 * entries for a single row. Translated texts are fetched on each call, so they follow the current
 * language.
 */
#include "transfer/image_list_menu_entries.h"

#include "i18n/language_pack.h"
#include "i18n/text_ids.h"

namespace transfer {
namespace {

MenuEntry Command(int command, std::u16string text) { return {MenuEntry::Kind::kCommand, command, std::move(text)}; }
// A default MenuEntry is already a separator, with command 0 and no text.
MenuEntry Separator() { return {}; }
MenuEntry Greyed(std::u16string text) { return {MenuEntry::Kind::kGreyed, 0, std::move(text)}; }

}  // namespace

std::vector<MenuEntry> ImageListMenuEntries(int selectionMark, int selectedCount, bool developerMarker) {
    // Either condition is enough: a mark of -1 gives the hint even when two rows count as
    // selected.
    if (selectionMark == -1 || selectedCount == 0) {
        return {Separator(), Greyed(i18n::GetText(i18n::kTextSelectHint)), Separator()};
    }
    std::vector<MenuEntry> entries{Command(kExportSelectedCommand, i18n::GetText(i18n::kTextExportSelected)),
                                   Command(kExportSelectedToFolderCommand, i18n::GetText(i18n::kTextExportSelectedToFolder))};
    // With two or more rows the menu ends here, whether or not the marker is present.
    if (selectedCount != 1) return entries;
    const std::u16string copy = i18n::GetText(i18n::kTextCopyToClipboard);
    entries.push_back(Separator());
    entries.push_back(Command(kCopyPictureCommand, copy));
    entries.push_back(Separator());
    entries.push_back(Command(kCopyBase64Command, copy + u" (Base64)"));
    entries.push_back(Separator());
    if (developerMarker) {
        // Developer tools: their texts are not translated.
        entries.push_back(Command(kPropertyStoreCommand, u"Properity (Beta)"));
        entries.push_back(Command(kPropertyItemIdsCommand, u"Properity GDI+ (Beta)"));
    }
    entries.push_back(Greyed(u"---------------"));
    return entries;
}

}  // namespace transfer
