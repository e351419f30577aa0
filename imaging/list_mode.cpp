/*
 * Finds a mode by its mode field in kListModes, so the order of the rows there does not matter.
 */
#include "imaging/list_mode.h"

namespace imaging {

ListModeChoice ChooseListMode(int mode) {
    for (const ListModeView& view : kListModes) {
        if (view.mode == mode) return {view.style, view.cellSize, view.viewCommand};
    }
    return {ListViewStyle::kIcons, std::nullopt, std::nullopt};
}

}  // namespace imaging
