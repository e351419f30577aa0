#pragma once

#include <string_view>

namespace catalogue {

// What the item tables need from the image list of the main dialog: its row count and the status
// bar line under it. RefreshList calls these without holding ItemTableLock, so an implementation
// may send a message to the list view's thread, which may itself be waiting for the lock.
class ListView {
public:
    virtual ~ListView() = default;
    // The rows were rebuilt. The list takes its row count from the tables (ItemTables::RowCount)
    // when it applies the change, not when it is told: a change applied later than another one
    // then still shows the newest rows.
    virtual void RowsChanged() = 0;
    virtual void SetStatusBarText(std::u16string_view text) = 0;
    // Texts of some rows changed (the usage column filled in); called on the usage worker, so an
    // implementation must not wait for the list view's thread.
    virtual void RowTextsChanged() {}
};

}  // namespace catalogue
