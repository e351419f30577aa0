#pragma once

#include <windows.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "catalogue/item_tables.h"
#include "export/export_view.h"
#include "transfer/drag_records.h"
#include "transfer/win32/clipboard.h"
#include "transfer/win32/property_store.h"

// What the image list offers beyond the export: its context menu, the clipboard copies of one
// image, the drag of the selected images out of the list and the developer diagnostics.
namespace transfer {

// What the transfer works on: the main dialog's windows, item tables and message list.
struct TransferWiring {
    HWND dialog = nullptr;
    HWND imageList = nullptr;
    catalogue::ItemTables* tables = nullptr;
    // Takes the extraction's error lines.
    exporter::ExportView* view = nullptr;
    // Adds an Info line to the message list.
    std::function<void(std::u16string_view text)> addInfo;
    // Prepares and starts the export of the selected rows, with the folder chooser when asked.
    std::function<void(bool askFolder)> exportSelection;
};

// The system services the transfer shows or asks through; tests replace them.
struct TransferSystem {
    // Shows the popup menu owned by owner at the point and waits: the chosen command, 0 for none.
    std::function<int(HMENU menu, POINT at, HWND owner)> trackMenu;
    MessageBoxShower messageBox;
    PropertyStoreOpener openPropertyStore;
    // Whether the developer marker file lies in the working directory.
    std::function<bool()> developerMarker;
    // The mouse cursor's position on the screen.
    std::function<bool(POINT* at)> cursorPosition;
};
TransferSystem SystemTransfer();

// Interface thread only.
class ImageListTransfer {
public:
    explicit ImageListTransfer(TransferWiring wiring);

    TransferSystem& System() { return system_; }

    // WM_CONTEXTMENU: the menu when the mouse cursor lies inside the image list, and the chosen
    // entry carried out. False (no menu) when the cursor is elsewhere.
    bool ShowImageListMenu();
    // The row at the selection mark onto the clipboard: the picture or the Base64 text of its bytes.
    void CopyItemToClipboard(bool asText);
    // LVN_BEGINDRAG: the selected rows dragged out as files.
    void StartImageDrag();
    // The developer diagnostics on the row at the selection mark.
    void ShowPropertyStoreOfSelection();
    void ShowPropertyItemIdsOfSelection();
    // Writes the record's item into its placeholder (the drop).
    void WriteDraggedFile(const DragRecord& record);

private:
    void CarryOut(int command);
    // The item key of the row at the selection mark; nothing without a mark.
    std::optional<std::u16string> SelectionMarkKey() const;
    // Extracts the item into target after removing what lay there. False (the extraction's error
    // line shown) when no file came of it.
    bool ExtractInto(const std::u16string& key, const std::u16string& target);
    // Extracts the item into a temporary file of the diagnostics, gives it to show and removes it.
    void WithExtractedSelection(const std::function<void(const std::u16string& file)>& show);

    TransferWiring wiring_;
    TransferSystem system_;
};

}  // namespace transfer
